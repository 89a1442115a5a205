#pragma once

#include "AppElementHelpers.h"
#include "InsertionFlow.h"
#include "ScreenContext.h"
#include "SelectionReads.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quenbry::ax {

// The process-wide side of the addon: the desktop it reaches through the
// platform (built from the environment on first use, like every program:
// QUENBRY_PLATFORM, QUENBRY_SIM_DESKTOP), the element helpers, the insertion
// flow and the flavour cache. Lives until the process ends.
class AddonRuntime {
public:
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;

    static AddonRuntime& instance();

    // Whether the process may use accessibility (false when the desktop
    // offers no accessibility). Does not need the addon lock.
    bool isProcessTrusted();
    // The operations behind the exports. Call with the addon lock held.
    ScreenContextResult captureScreenContext(const ScreenContextOptions& options);
    InsertionResult insert(const std::string& text, bool undoFirst, const std::optional<ReplaceRequest>& replaceRequest,
                           bool resetFormatting);
    SelectionResult copySelectedText();
    TextWindowResult readTextAroundRange(std::int64_t location, std::int64_t length, std::int64_t margin,
                                         const std::optional<std::string>& appBundleId);
    // Command+C. Needs no addon lock.
    void postCopyShortcut();

    // Replaces the desktop with one built from `getenv` (tests load a
    // simulated world this way), on the manual clock when asked. Call with
    // the addon lock held, then dropRetired() without it. False, with
    // `error`, when the desktop cannot be built; the old one is then kept.
    bool rebuild(const Getenv& getenv, bool manualClock, std::string& error);
    // Lets go of replaced desktops (their restore worker may be waiting for the lock).
    void dropRetired();
    // For tests on the manual clock: moves time on (running due world events
    // and restores). False when the desktop's clock passes on its own.
    bool advanceClock(double seconds);
    // For tests: the simulated world's state, or a control request's reply
    // (JSON texts); nullopt without a simulated desktop.
    std::optional<std::string> simulatedState();
    std::optional<std::string> simulatedControl(const std::string& requestLine);

    // The host is going away: restores still waiting run now (the user's
    // pasteboard must not stay replaced), and a simulated desktop writes its
    // final state. Takes the addon lock.
    void shutdown();

private:
    AddonRuntime() = default;
    struct Desktop;
    // Builds the desktop from the process environment when none was tried yet.
    std::shared_ptr<Desktop> desktop();
    // The desktop with its helpers, its world brought up to date; null without accessibility.
    std::shared_ptr<Desktop> readyDesktop();
    std::shared_ptr<Desktop> build(const Getenv& getenv, bool manualClock, std::string& error);
    // Runs `operation` on the ready desktop with its world up to date, or returns `unavailable`.
    template <typename Result, typename Operation>
    Result onDesktop(Result unavailable, Operation operation);

    std::mutex mutex_; // guards desktop_, retired_ and attempted_; the addon lock guards the desktop's use
    std::shared_ptr<Desktop> desktop_;
    std::vector<std::shared_ptr<Desktop>> retired_;
    bool attempted_ = false;
    FlavorCache flavorCache_;
};

} // namespace quenbry::ax

#pragma once

#include "AppElementHelpers.h"
#include "ScreenContext.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quenbry::ax {

// The process-wide side of the addon: the desktop it reaches through the
// platform (built from the environment on first use, like every program:
// QUENBRY_PLATFORM, QUENBRY_SIM_DESKTOP), the element helpers and the
// flavour cache. Lives until the process ends.
class AddonRuntime {
public:
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;

    static AddonRuntime& instance();

    // Whether the process may use accessibility (false when the desktop
    // offers no accessibility). Does not need the addon lock.
    bool isProcessTrusted();
    // The capture of the frontmost application's context. Call with the
    // addon lock held.
    ScreenContextResult captureScreenContext(const ScreenContextOptions& options);

    // Replaces the desktop with one built from `getenv` (tests load a
    // simulated world this way). Call with the addon lock held. False, with
    // `error`, when the desktop cannot be built; the old one is then kept.
    bool rebuild(const Getenv& getenv, std::string& error);

private:
    AddonRuntime() = default;
    struct Desktop;
    // Builds the desktop from the process environment when none was tried yet.
    std::shared_ptr<Desktop> desktop();
    std::shared_ptr<Desktop> build(const Getenv& getenv, std::string& error);

    std::mutex mutex_; // guards desktop_ and attempted_; the addon lock guards the desktop's use
    std::shared_ptr<Desktop> desktop_;
    bool attempted_ = false;
    FlavorCache flavorCache_;
};

} // namespace quenbry::ax

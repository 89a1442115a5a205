#include "AddonRuntime.h"

#include "AddonLock.h"
#include "AxDebugLog.h"
#include "DeferredRestores.h"
#include "InsertionMethods.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/text/Whitespace.h"

#include <unistd.h>

namespace quenbry::ax {

// The desktop and what is built on it. The main loop is never run: the
// addon has no thread of its own, and the host's script thread belongs to
// node. World events of a simulated desktop therefore move during the waits
// of an operation, and are brought up to date when an operation or a delayed
// restore starts; its control socket is not served.
struct AddonRuntime::Desktop {
    std::unique_ptr<runtime::Clock> clock;
    runtime::ManualClock* manualClock = nullptr; // tests only
    std::unique_ptr<runtime::MainLoop> loop;
    std::unique_ptr<platform::PlatformHost> host;
    // Keeps the keyboard and the world's pending events to one thread at a
    // time: the exports and the delayed restores hold the addon lock, but
    // postCopyShortcut does not.
    std::mutex world;
    std::unique_ptr<AppElementHelpers> helpers; // null without accessibility or workspace
    std::unique_ptr<DeferredRestores> restores;
    std::unique_ptr<InsertionMethods> methods;
    std::unique_ptr<InsertionFlow> flow;
    std::unique_ptr<SelectionReads> reads;

    ~Desktop() {
        // The restore worker stops before the objects its jobs use go away.
        restores.reset();
    }
    // Runs world events that fell due while no operation was running.
    void catchUp() { loop->runUntilIdle(); }
};

AddonRuntime& AddonRuntime::instance() {
    static auto* runtime = new AddonRuntime; // never destroyed: workers may still run at exit
    return *runtime;
}

std::shared_ptr<AddonRuntime::Desktop> AddonRuntime::build(const Getenv& getenv, bool manualClock, std::string& error) {
    auto desktop = std::make_shared<Desktop>();
    if (manualClock) {
        auto clock = std::make_unique<runtime::ManualClock>();
        desktop->manualClock = clock.get();
        desktop->clock = std::move(clock);
    } else {
        desktop->clock = std::make_unique<runtime::RealClock>();
    }
    desktop->loop = std::make_unique<runtime::MainLoop>(*desktop->clock);
    // The flows need the frontmost application, the keyboard and the clipboard.
    desktop->host = platform::PlatformHost::fromEnvironment(*desktop->loop, *desktop->clock, getenv, error,
                                                            platform::PlatformNeeds{.desktop = true});
    if (!desktop->host) {
        return nullptr;
    }
    platform::Platform& platform = desktop->host->platform();
    Desktop* raw = desktop.get();
    desktop->restores = std::make_unique<DeferredRestores>(*desktop->clock, [raw](const std::function<void()>& job) {
        AddonLock::Guard guard("pasteboardRestore");
        std::lock_guard<std::mutex> world(raw->world);
        raw->catchUp();
        job();
    });
    if (platform.accessibility != nullptr && platform.workspace != nullptr && platform.fileSystem != nullptr) {
        desktop->helpers = std::make_unique<AppElementHelpers>(
            AppElementHelpers::Services{*platform.accessibility, *platform.workspace, *platform.fileSystem, *desktop->clock,
                                        static_cast<int>(getpid()), platform.pasteboard, platform.keyboard, platform.fonts},
            flavorCache_);
        desktop->methods = std::make_unique<InsertionMethods>(*desktop->helpers, *desktop->restores);
        desktop->flow = std::make_unique<InsertionFlow>(*desktop->helpers, *desktop->methods);
        desktop->reads = std::make_unique<SelectionReads>(*desktop->helpers);
    }
    return desktop;
}

bool AddonRuntime::rebuild(const Getenv& getenv, bool manualClock, std::string& error) {
    auto desktop = build(getenv, manualClock, error);
    if (!desktop) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (desktop_) {
        retired_.push_back(std::move(desktop_));
    }
    desktop_ = std::move(desktop);
    attempted_ = true;
    return true;
}

void AddonRuntime::dropRetired() {
    std::vector<std::shared_ptr<Desktop>> retired;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        retired.swap(retired_);
    }
}

std::shared_ptr<AddonRuntime::Desktop> AddonRuntime::desktop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!attempted_) {
        attempted_ = true;
        std::string error;
        desktop_ = build(platform::PlatformHost::processEnvironment, false, error);
        if (!desktop_) {
            axLog("platform unavailable: %s", error.c_str());
        }
    }
    return desktop_;
}

std::shared_ptr<AddonRuntime::Desktop> AddonRuntime::readyDesktop() {
    auto current = desktop();
    if (current == nullptr || current->helpers == nullptr) {
        return nullptr;
    }
    return current;
}

bool AddonRuntime::isProcessTrusted() {
    const auto current = desktop();
    return current != nullptr && current->host->platform().accessibility != nullptr &&
           current->host->platform().accessibility->isProcessTrusted();
}

ScreenContextResult AddonRuntime::captureScreenContext(const ScreenContextOptions& options) {
    const auto current = readyDesktop();
    if (current == nullptr) {
        return accessibilityUnavailableResult();
    }
    return ax::captureScreenContext(*current->helpers, options);
}

namespace {

template <typename Result>
Result failedWith(const char* error) {
    Result result;
    result.error = error;
    return result;
}

} // namespace

template <typename Result, typename Operation>
Result AddonRuntime::onDesktop(Result unavailable, Operation operation) {
    const auto current = readyDesktop();
    if (current == nullptr) {
        return unavailable;
    }
    std::lock_guard<std::mutex> world(current->world);
    current->catchUp();
    Result result = operation(*current);
    // No main loop runs here between calls: keys the operation posted last
    // (a paste's shortcut, the end of a typed text) go out before it returns.
    current->host->finishPosting();
    return result;
}

InsertionResult AddonRuntime::insert(const std::string& text, bool undoFirst, const std::optional<ReplaceRequest>& replaceRequest,
                                     bool resetFormatting) {
    // Without accessibility nothing can be inserted; an empty text is still an empty text.
    const bool empty = text::trimWhitespaceAndNewlines(text).empty();
    return onDesktop(failedWith<InsertionResult>(empty ? "FAILED" : "NO_ACCESSIBILITY"), [&](Desktop& desktop) {
        return desktop.flow->insertDetailed(text, undoFirst, replaceRequest, resetFormatting);
    });
}

SelectionResult AddonRuntime::copySelectedText() {
    return onDesktop(failedWith<SelectionResult>("NO_ACCESSIBILITY"),
                     [](Desktop& desktop) { return desktop.reads->readSelectedTextDetailed(); });
}

TextWindowResult AddonRuntime::readTextAroundRange(std::int64_t location, std::int64_t length, std::int64_t margin,
                                                   const std::optional<std::string>& appBundleId) {
    return onDesktop(failedWith<TextWindowResult>("NO_ACCESSIBILITY"), [&](Desktop& desktop) {
        return desktop.reads->readTextAroundRange(location, length, margin, appBundleId);
    });
}

void AddonRuntime::postCopyShortcut() {
    const auto current = readyDesktop();
    if (current == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> world(current->world);
    current->methods->postKeyCombo(keycode::c);
    current->host->finishPosting();
}

bool AddonRuntime::advanceClock(double seconds) {
    const auto current = desktop();
    if (current == nullptr || current->manualClock == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> world(current->world);
    current->manualClock->advance(runtime::Seconds(seconds));
    current->catchUp();
    return true;
}

std::optional<std::string> AddonRuntime::simulatedState() {
    const auto current = desktop();
    if (current == nullptr || current->host->sim() == nullptr) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> world(current->world);
    return current->host->sim()->state().dump();
}

std::optional<std::string> AddonRuntime::simulatedControl(const std::string& requestLine) {
    const auto current = desktop();
    if (current == nullptr || current->host->sim() == nullptr) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> world(current->world);
    return current->host->sim()->handleLine(requestLine);
}

void AddonRuntime::shutdown() {
    std::shared_ptr<Desktop> current;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        current = desktop_;
    }
    if (current == nullptr) {
        return;
    }
    AddonLock::Guard guard("shutdown");
    std::lock_guard<std::mutex> world(current->world);
    current->catchUp();
    current->restores->runAllNow();
    // The host process lives on no longer: on X11 what it leaves on the
    // clipboard goes to the clipboard manager or the keeper process.
    current->host->keepClipboardAfterExit();
    std::string error;
    if (!current->host->shutdown(&error)) {
        axLog("cannot write the simulated desktop's final state: %s", error.c_str());
    }
}

} // namespace quenbry::ax

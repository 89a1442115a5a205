#include "AddonRuntime.h"

#include "AxDebugLog.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/MainLoop.h"

#include <unistd.h>

namespace quenbry::ax {

// The desktop and what is built on it. The main loop is never run: the
// addon has no thread of its own, and the host's script thread belongs to
// node. World events of a simulated desktop therefore move only during the
// waits of an operation, and its control socket is not served.
struct AddonRuntime::Desktop {
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    std::unique_ptr<platform::PlatformHost> host;
    std::unique_ptr<AppElementHelpers> helpers; // null without accessibility or workspace
};

AddonRuntime& AddonRuntime::instance() {
    static auto* runtime = new AddonRuntime; // never destroyed: workers may still run at exit
    return *runtime;
}

std::shared_ptr<AddonRuntime::Desktop> AddonRuntime::build(const Getenv& getenv, std::string& error) {
    auto desktop = std::make_shared<Desktop>();
    desktop->host = platform::PlatformHost::fromEnvironment(desktop->loop, desktop->clock, getenv, error);
    if (!desktop->host) {
        return nullptr;
    }
    platform::Platform& platform = desktop->host->platform();
    if (platform.accessibility != nullptr && platform.workspace != nullptr && platform.fileSystem != nullptr) {
        desktop->helpers = std::make_unique<AppElementHelpers>(
            AppElementHelpers::Services{*platform.accessibility, *platform.workspace, *platform.fileSystem, desktop->clock,
                                        static_cast<int>(getpid())},
            flavorCache_);
    }
    return desktop;
}

bool AddonRuntime::rebuild(const Getenv& getenv, std::string& error) {
    auto desktop = build(getenv, error);
    if (!desktop) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    desktop_ = std::move(desktop);
    attempted_ = true;
    return true;
}

std::shared_ptr<AddonRuntime::Desktop> AddonRuntime::desktop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!attempted_) {
        attempted_ = true;
        std::string error;
        desktop_ = build(platform::PlatformHost::processEnvironment, error);
        if (!desktop_) {
            axLog("platform unavailable: %s", error.c_str());
        }
    }
    return desktop_;
}

bool AddonRuntime::isProcessTrusted() {
    const auto current = desktop();
    return current != nullptr && current->host->platform().accessibility != nullptr &&
           current->host->platform().accessibility->isProcessTrusted();
}

ScreenContextResult AddonRuntime::captureScreenContext(const ScreenContextOptions& options) {
    const auto current = desktop();
    if (current == nullptr || current->helpers == nullptr) {
        return accessibilityUnavailableResult();
    }
    return ax::captureScreenContext(*current->helpers, options);
}

} // namespace quenbry::ax

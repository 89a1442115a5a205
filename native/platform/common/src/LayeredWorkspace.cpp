/*
 * Merges two workspaces, a window manager's and an accessibility bus's, into one. Each application
 * the window manager reports is replaced by the bus's entry for the same pid, with the traits of
 * both ORed together. Queries go to the window manager first and to the bus only when it knows
 * nothing. Observers are registered with the window manager and see the merged description.
 */
#include "quenbry/platform/common/LayeredWorkspace.h"

#include <map>

namespace quenbry::platform::common {

namespace {

// Takes a copy and ORs the other view's traits into it; traits are never cleared.
RunningApplication withTraitsOf(RunningApplication app, const ApplicationTraits& more) {
    app.traits.terminal = app.traits.terminal || more.terminal;
    app.traits.chromiumBased = app.traits.chromiumBased || more.chromiumBased;
    app.traits.electronBased = app.traits.electronBased || more.electronBased;
    return app;
}

} // namespace

RunningApplication LayeredWorkspace::described(const RunningApplication& window) const {
    const auto onBus = accessibility_.applicationWithPid(window.pid);
    return onBus ? withTraitsOf(*onBus, window.traits) : window;
}

std::optional<RunningApplication> LayeredWorkspace::frontmostApplication() const {
    if (const auto front = windows_.frontmostApplication()) {
        return described(*front);
    }
    return accessibility_.frontmostApplication();
}

// Bus entries go in first and keep their description, and window entries only add traits to them.
// The result comes out sorted by pid.
std::vector<RunningApplication> LayeredWorkspace::runningApplications() const {
    std::map<int, RunningApplication> byPid;
    for (auto& app : accessibility_.runningApplications()) {
        byPid.emplace(app.pid, std::move(app));
    }
    for (const auto& app : windows_.runningApplications()) {
        if (auto it = byPid.find(app.pid); it != byPid.end()) {
            it->second = withTraitsOf(it->second, app.traits);
        } else {
            byPid.emplace(app.pid, app);
        }
    }
    std::vector<RunningApplication> apps;
    for (auto& [pid, app] : byPid) {
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<RunningApplication> LayeredWorkspace::applicationWithPid(int pid) const {
    const auto window = windows_.applicationWithPid(pid);
    if (window) {
        return described(*window);
    }
    return accessibility_.applicationWithPid(pid);
}

// The bus is tried only when the window manager cannot activate the pid.
bool LayeredWorkspace::activate(int pid) { return windows_.activate(pid) || accessibility_.activate(pid); }

std::optional<int> LayeredWorkspace::parentProcessId(int pid) const { return windows_.parentProcessId(pid); }

Workspace::ObserverId LayeredWorkspace::addActivationObserver(ActivationObserver observer) {
    // Captures this, so the workspace must outlive the registration. Ids are the window manager's,
    // which is why removal goes there too.
    return windows_.addActivationObserver([this, observer = std::move(observer)](const RunningApplication& app) { observer(described(app)); });
}

void LayeredWorkspace::removeActivationObserver(ObserverId id) { windows_.removeActivationObserver(id); }

} // namespace quenbry::platform::common

/*
 * Simulates running applications and plain processes keyed by pid, together with a frontmost
 * application and an activation order that lists the most recently activated pid first. launch,
 * quit and activation tell app listeners synchronously, while activation observers are told later
 * through loop_.post. Both observer tables sit behind shared pointers, so posted callbacks can
 * hold weak references and notify can keep a snapshot alive.
 */
#include "quenbry/platform/sim/SimWorkspace.h"

#include "quenbry/platform/common/ActivationObservers.h"

#include <algorithm>
#include <set>

namespace quenbry::platform::sim {

namespace {
// Assigned pids take the lowest free value at or above this one.
constexpr int kFirstAssignedPid = 1000;
} // namespace

std::string toString(ActivationPolicy policy) {
    switch (policy) {
    case ActivationPolicy::regular:
        return "regular";
    case ActivationPolicy::accessory:
        return "accessory";
    case ActivationPolicy::prohibited:
        return "prohibited";
    }
    // Reached only for a value outside the listed enumerators.
    return "regular";
}

// Exact, case-sensitive match against toString; any other text gives nullopt.
std::optional<ActivationPolicy> activationPolicyFromString(const std::string& text) {
    for (ActivationPolicy p : {ActivationPolicy::regular, ActivationPolicy::accessory, ActivationPolicy::prohibited}) {
        if (toString(p) == text) {
            return p;
        }
    }
    return std::nullopt;
}

SimWorkspace::SimWorkspace(runtime::MainLoop& loop) : loop_(loop) {}

bool SimWorkspace::pidTaken(int pid) const { return apps_.count(pid) > 0 || processes_.count(pid) > 0; }

// Probes upward one at a time: with 1000 and 1001 taken, it gives 1002.
int SimWorkspace::freePid() const {
    int pid = kFirstAssignedPid;
    while (pidTaken(pid)) {
        ++pid;
    }
    return pid;
}

// A pid of 0 means "assign one"; a negative or taken pid throws. The app joins the end of the
// activation order, listeners hear "launched" before any activation, and the pid is returned even
// if activate refuses a prohibited app.
int SimWorkspace::launch(RunningApplication app, bool activateIt, int parentPid) {
    if (app.pid == 0) {
        app.pid = freePid();
    } else if (app.pid < 0 || pidTaken(app.pid)) {
        throw SimError("pid " + std::to_string(app.pid) + " is not available");
    }
    const int pid = app.pid;
    apps_[pid] = App{std::move(app), parentPid};
    activationOrder_.push_back(pid);
    notify(AppChange::launched, apps_.at(pid).info);
    if (activateIt) {
        activate(pid);
    }
    return pid;
}

// Returns false for unknown pids; plain processes are untouched. The app is copied before erasing
// so listeners still receive it. If it was frontmost, the most recently activated app that is not
// prohibited comes to the front; when there is none, nothing is frontmost.
bool SimWorkspace::quit(int pid) {
    auto it = apps_.find(pid);
    if (it == apps_.end()) {
        return false;
    }
    const RunningApplication gone = it->second.info;
    apps_.erase(it);
    std::erase(activationOrder_, pid);
    notify(AppChange::quit, gone);
    if (frontmost_ == pid) {
        frontmost_.reset();
        // The next application in activation order that may be active.
        auto next = std::find_if(activationOrder_.begin(), activationOrder_.end(), [this](int candidate) {
            return apps_.at(candidate).info.activationPolicy != ActivationPolicy::prohibited;
        });
        if (next != activationOrder_.end()) {
            bringToFront(*next);
        }
    }
    return true;
}

// Processes share the pid space with applications, but their pid must be given and positive.
void SimWorkspace::addProcess(int pid, Process process) {
    if (pid <= 0 || pidTaken(pid)) {
        throw SimError("pid " + std::to_string(pid) + " is not available");
    }
    processes_[pid] = std::move(process);
}

// An empty id never matches, even an app whose identifier is empty. The first match in apps_ order
// wins.
std::optional<int> SimWorkspace::pidForBundleId(const std::string& bundleId) const {
    for (const auto& [pid, app] : apps_) {
        if (!bundleId.empty() && app.info.bundleIdentifier == bundleId) {
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() const {
    if (!frontmost_) {
        return std::nullopt;
    }
    // at() holds because quit clears frontmost_ when that app goes.
    return apps_.at(*frontmost_).info;
}

std::vector<RunningApplication> SimWorkspace::runningApplications() const {
    std::vector<RunningApplication> out;
    for (const auto& [pid, app] : apps_) {
        out.push_back(app.info);
    }
    return out;
}

std::optional<RunningApplication> SimWorkspace::applicationWithPid(int pid) const {
    auto it = apps_.find(pid);
    if (it == apps_.end()) {
        return std::nullopt;
    }
    return it->second.info;
}

// Returns true without notifying again when the app is already frontmost.
bool SimWorkspace::activate(int pid) {
    auto it = apps_.find(pid);
    if (it == apps_.end() || it->second.info.activationPolicy == ActivationPolicy::prohibited) {
        return false;
    }
    if (frontmost_ != pid) {
        bringToFront(pid);
    }
    return true;
}

// Moves the pid to the head of the activation order.
void SimWorkspace::bringToFront(int pid) {
    frontmost_ = pid;
    std::erase(activationOrder_, pid);
    activationOrder_.insert(activationOrder_.begin(), pid);
    notify(AppChange::activated, apps_.at(pid).info);
    // Delivered later on the main loop, as workspace notifications are.
    loop_.post([weak = std::weak_ptr<Observers>(observers_), app = apps_.at(pid).info] {
        auto observers = weak.lock();
        if (!observers) {
            return;
        }
        common::notifyActivationObservers(*observers, app);
    });
}

// Applications are looked up first; launch and addProcess never let both tables hold the same pid.
std::optional<int> SimWorkspace::parentProcessId(int pid) const {
    if (auto app = apps_.find(pid); app != apps_.end()) {
        return app->second.parentPid;
    }
    if (auto process = processes_.find(pid); process != processes_.end()) {
        return process->second.parentPid;
    }
    return std::nullopt;
}

Workspace::ObserverId SimWorkspace::addActivationObserver(ActivationObserver observer) {
    // One counter serves observers and listeners, so an id never names both.
    const ObserverId id = nextObserverId_++;
    observers_->emplace(id, std::move(observer));
    return id;
}

void SimWorkspace::removeActivationObserver(ObserverId id) { observers_->erase(id); }

Workspace::ObserverId SimWorkspace::addAppListener(AppListener listener) {
    const ObserverId id = nextObserverId_++;
    appListeners_->emplace(id, std::move(listener));
    return id;
}

void SimWorkspace::removeAppListener(ObserverId id) { appListeners_->erase(id); }

// A listener removed during the walk is skipped because find fails, and one added during the walk
// waits for the next change.
void SimWorkspace::notify(AppChange change, const RunningApplication& app) {
    // A listener may add or remove listeners: walk a snapshot of the ids.
    std::vector<ObserverId> ids;
    for (const auto& entry : *appListeners_) {
        ids.push_back(entry.first);
    }
    // Copying the shared pointer keeps the table alive, and each listener is copied before the
    // call so it survives removing itself.
    const auto listeners = appListeners_;
    for (ObserverId id : ids) {
        if (auto it = listeners->find(id); it != listeners->end()) {
            AppListener listener = it->second;
            listener(change, app);
        }
    }
}

} // namespace quenbry::platform::sim

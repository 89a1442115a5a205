/*
 * Implements the workspace over AT-SPI: the frontmost application, a list of running applications,
 * lookup by pid, and activation observers fed by polling. State holds everything the poll callback
 * needs and is owned through shared_ptr. The timer captures only a weak pointer, so a tick after
 * the workspace is gone does nothing. Applications are described from their pid, accessible name
 * and executable path; activate is not supported and returns false.
 */
#include "quenbry/platform/linux/AtspiWorkspace.h"

#include "AtspiApplications.h"
#include "AtspiBus.h"
#include "quenbry/platform/common/ActivationObservers.h"
#include "quenbry/platform/common/ApplicationIdentities.h"
#include "quenbry/platform/linux/ProcFs.h"

#include <map>

namespace quenbry::platform::linuxos {

namespace {

// How long the last frontmost application gets to answer; the others get
// less (AtspiActiveApplication), and so does every application when all are
// listed.
constexpr int kFrontmostTimeoutMs = 2000;
constexpr int kListTimeoutMs = 300;

} // namespace

struct AtspiWorkspace::State : std::enable_shared_from_this<AtspiWorkspace::State> {
    explicit State(runtime::MainLoop& l) : loop(l) {}

    runtime::MainLoop& loop;
    AtspiActiveApplication active;
    // Ids come from nextObserver, which starts at 1 and only grows, so a removed id is never
    // handed out again.
    std::map<ObserverId, ActivationObserver> observers;
    ObserverId nextObserver = 1;
    // Set when the first observer is added and reset when the last is removed.
    runtime::WorkItemHandle poll;
    std::optional<int> lastFrontPid;

    // An unknown or non-positive pid gives no description. When the name cannot be read, both the
    // bundle identifier and the localized name keep their defaults, while the pid, path and traits
    // are still filled.
    static std::optional<RunningApplication> describe(AtspiAccessible* app) {
        const auto pid = atspiProcessId(app);
        if (!pid || *pid <= 0) {
            return std::nullopt;
        }
        RunningApplication described;
        described.pid = *pid;
        CallError error;
        GString name(atspi_accessible_get_name(app, error.out()));
        if (name) {
            described.bundleIdentifier = bundleIdentifierForName(name.get());
            described.localizedName = described.bundleIdentifier;
        }
        described.bundlePath = executablePath(*pid);
        described.traits = common::applicationTraits({described.bundleIdentifier}, described.bundlePath);
        return described;
    }

    std::optional<RunningApplication> frontmost() {
        if (atspiDesktop() == nullptr) {
            return std::nullopt;
        }
        // ShorterAtspiTimeout only lowers the time-out, so a shorter one already in force stays;
        // inside find the background scan drops further, to 300 ms.
        ShorterAtspiTimeout bounded(kFrontmostTimeoutMs);
        auto app = active.find();
        return app ? describe(app.get()) : std::nullopt;
    }

    // Only a found application with a new pid notifies. Losing the front clears lastFrontPid
    // without notifying, so pid 42, then none, then 42 again notifies twice.
    void check() {
        const auto front = frontmost();
        const bool changed = front && front->pid != lastFrontPid;
        lastFrontPid = front ? std::optional<int>(front->pid) : std::nullopt;
        if (!changed) {
            return;
        }
        common::notifyActivationObservers(observers, *front);
    }
};

AtspiWorkspace::AtspiWorkspace(runtime::MainLoop& loop) : state_(std::make_shared<State>(loop)) {}

// Cancelling stops further ticks; a tick already queued still finds the weak pointer expired once
// state_ is gone.
AtspiWorkspace::~AtspiWorkspace() {
    if (state_->poll) {
        state_->poll->cancel();
    }
}

// Only a leading ASCII lowercase letter is raised, so "editor" becomes "Editor"; empty or
// non-ASCII names pass unchanged.
std::string AtspiWorkspace::bundleIdentifierForName(std::string_view name) {
    std::string identifier(name);
    if (!identifier.empty() && identifier[0] >= 'a' && identifier[0] <= 'z') {
        identifier[0] = static_cast<char>(identifier[0] - 'a' + 'A');
    }
    return identifier;
}

std::optional<RunningApplication> AtspiWorkspace::frontmostApplication() const { return state_->frontmost(); }

std::vector<RunningApplication> AtspiWorkspace::runningApplications() const {
    AtspiAccessible* desktop = atspiDesktop();
    if (desktop == nullptr) {
        return {};
    }
    // Every application's queries in the scan are bounded by 300 ms, or by less if a shorter
    // time-out is already in force.
    ShorterAtspiTimeout brief(kListTimeoutMs);
    std::map<int, RunningApplication> byPid;
    CallError error;
    for (auto& app : atspiChildren(desktop, error)) {
        // The first application seen with a pid is kept, and the map returns the list sorted by
        // ascending pid.
        if (auto described = State::describe(app.get()); described && !byPid.contains(described->pid)) {
            byPid.emplace(described->pid, std::move(*described));
        }
    }
    std::vector<RunningApplication> apps;
    for (auto& [pid, app] : byPid) {
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<RunningApplication> AtspiWorkspace::applicationWithPid(int pid) const {
    if (pid <= 0 || atspiDesktop() == nullptr) {
        return std::nullopt;
    }
    ShorterAtspiTimeout bounded(kFrontmostTimeoutMs);
    // The lookup scans every application under this bounded time-out.
    auto app = atspiApplication(pid);
    return app ? State::describe(app.get()) : std::nullopt;
}

bool AtspiWorkspace::activate(int) { return false; }

std::optional<int> AtspiWorkspace::parentProcessId(int pid) const { return parentPidFromProc(pid); }

Workspace::ObserverId AtspiWorkspace::addActivationObserver(ActivationObserver observer) {
    const ObserverId id = state_->nextObserver++;
    state_->observers.emplace(id, std::move(observer));
    // The baseline front pid is taken before the timer starts, so the application already in front
    // is not reported as a change on the first tick.
    if (!state_->poll) {
        const auto front = state_->frontmost();
        state_->lastFrontPid = front ? std::optional<int>(front->pid) : std::nullopt;
        state_->poll = state_->loop.every(runtime::Seconds(kPollSeconds), [weak = std::weak_ptr<State>(state_)] {
            if (auto self = weak.lock()) {
                self->check();
            }
        });
    }
    return id;
}

void AtspiWorkspace::removeActivationObserver(ObserverId id) {
    state_->observers.erase(id);
    // Erasing an unknown id changes nothing, and polling stops only when no observer is left.
    if (state_->observers.empty() && state_->poll) {
        state_->poll->cancel();
        state_->poll.reset();
    }
}

} // namespace quenbry::platform::linuxos

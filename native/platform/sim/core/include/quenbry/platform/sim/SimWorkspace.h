#pragma once

#include "quenbry/platform/Workspace.h"
#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/runtime/MainLoop.h"

#include <map>
#include <memory>

namespace quenbry::platform::sim {

// The simulated workspace: running applications with stable pids, other
// processes (for parent-process walks), the frontmost application and
// activation notifications. Facility "workspace", commands "activate",
// "launch" and "quit-app".
//
// Other facilities whose objects belong to an application (element trees,
// keyboard focus, players, windows) follow it through app listeners, which
// run at once, on the main thread, right after each change.
class SimWorkspace final : public Workspace, public SimFacility {
public:
    // A process that is not an application, e.g. a helper whose parent is one.
    struct Process {
        std::string name;
        int parentPid = 1;
    };

    enum class AppChange { launched, quit, activated };
    using AppListener = std::function<void(AppChange, const RunningApplication&)>;

    explicit SimWorkspace(runtime::MainLoop& loop);

    // Loading the workspace section reports every application that was
    // running as quit, then each of the fixture's as launched (and the
    // frontmost one as activated).
    ObserverId addAppListener(AppListener listener);
    void removeAppListener(ObserverId id);

    // Starts an application. A pid of 0 takes the next free pid from 1000 up.
    // Returns the pid. Throws SimError when the pid is taken.
    int launch(RunningApplication app, bool activate, int parentPid = 1);
    // Ends an application; when it was frontmost, the most recently active
    // remaining application comes to the front. False when no such pid runs.
    bool quit(int pid);
    void addProcess(int pid, Process process);
    // Lowest pid running with this bundle identifier (compared exactly).
    std::optional<int> pidForBundleId(const std::string& bundleId) const;

    // Workspace
    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> applicationWithPid(int pid) const override;
    bool activate(int pid) override;
    std::optional<int> parentProcessId(int pid) const override;
    ObserverId addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverId id) override;

    // SimFacility
    std::string name() const override { return "workspace"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"activate", "launch", "quit-app"}; }
    Json handle(const std::string& op, const Json& request) override;

private:
    struct App {
        RunningApplication info;
        int parentPid = 1;
    };
    using Observers = std::map<ObserverId, ActivationObserver>;

    int freePid() const;
    bool pidTaken(int pid) const;
    int targetPid(const Json& request) const;
    void bringToFront(int pid);
    void notify(AppChange change, const RunningApplication& app);

    runtime::MainLoop& loop_;
    std::map<int, App> apps_;
    std::map<int, Process> processes_;
    std::optional<int> frontmost_;
    std::vector<int> activationOrder_; // most recently active first, never-activated last
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    ObserverId nextObserverId_ = 1;
    std::shared_ptr<std::map<ObserverId, AppListener>> appListeners_ = std::make_shared<std::map<ObserverId, AppListener>>();
};

std::string toString(ActivationPolicy policy);
std::optional<ActivationPolicy> activationPolicyFromString(const std::string& text);

} // namespace quenbry::platform::sim

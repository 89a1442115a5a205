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
class SimWorkspace final : public Workspace, public SimFacility {
public:
    // A process that is not an application, e.g. a helper whose parent is one.
    struct Process {
        std::string name;
        int parentPid = 1;
    };

    explicit SimWorkspace(runtime::MainLoop& loop);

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

    runtime::MainLoop& loop_;
    std::map<int, App> apps_;
    std::map<int, Process> processes_;
    std::optional<int> frontmost_;
    std::vector<int> activationOrder_; // most recently active first, never-activated last
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    ObserverId nextObserverId_ = 1;
};

std::string toString(ActivationPolicy policy);
std::optional<ActivationPolicy> activationPolicyFromString(const std::string& text);

} // namespace quenbry::platform::sim

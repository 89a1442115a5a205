#pragma once

#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimWorkspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform::sim {

// A deterministic desktop: a registry of facilities, each with its fixture
// section, state section and control commands, plus the world's own timed
// events. The workspace ("workspace") and the simulated file tree ("files")
// are registered from the start; later facilities register themselves.
//
// On a ManualClock the desktop is a scheduler of its own, so world events fire
// in time order even while a main-loop task sleeps on the clock (the engine's
// settle waits). On a real clock they run as main-loop work.
class SimDesktop final : private runtime::Scheduler {
public:
    // `realFiles` backs the simulated file tree for paths it does not hold
    // (may be null).
    SimDesktop(runtime::MainLoop& loop, const FileSystem* realFiles = nullptr);
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    runtime::MainLoop& mainLoop() { return loop_; }
    runtime::Clock& clock() { return loop_.clock(); }
    SimWorkspace& workspace() { return *workspace_; }
    SimFileSystem& files() { return *files_; }

    // Adds a facility. Throws std::logic_error when its name or one of its
    // commands is taken.
    SimFacility& registerFacility(std::unique_ptr<SimFacility> facility);
    SimFacility* facility(std::string_view name) const;

    // Installs a fixture whole, or throws SimError and changes nothing.
    void loadFixture(const Json& fixture);

    // Every facility's section, by name.
    Json state() const;

    // Runs one control request ({"op": ...}); never throws. The reply has
    // "ok" and, on failure, "error"; a request "id" is echoed.
    Json handle(const Json& request);
    // One JSON line in, one compact JSON line out (without the LF).
    std::string handleLine(std::string_view line);

    // Runs `task` after `delay` of world time (see the class comment).
    runtime::WorkItemHandle after(runtime::Seconds delay, runtime::Task task);

private:
    struct Timed {
        runtime::TimePoint due;
        std::uint64_t sequence;
        runtime::Task task;
        runtime::WorkItemHandle item;
    };

    std::function<void()> loadTimeline(const Json& section, const std::string& path);
    Json run(const Json& request);

    // Scheduler
    std::optional<runtime::TimePoint> nextDue() const override;
    void runDue(runtime::TimePoint now) override;

    runtime::MainLoop& loop_;
    runtime::ManualClock* manual_;
    std::vector<std::unique_ptr<SimFacility>> facilities_;
    std::map<std::string, SimFacility*, std::less<>> byName_;
    std::map<std::string, SimFacility*, std::less<>> byCommand_;
    SimWorkspace* workspace_ = nullptr;
    SimFileSystem* files_ = nullptr;
    std::vector<Timed> timed_;
    std::uint64_t sequence_ = 0;
    int depth_ = 0;
};

} // namespace quenbry::platform::sim

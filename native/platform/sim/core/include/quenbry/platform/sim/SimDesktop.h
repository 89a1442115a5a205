#pragma once

#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimWorkspace.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/Scheduler.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform::sim {

// A deterministic desktop: a registry of facilities, each with its fixture
// section, state section and control commands, plus the world's own timed
// events. The workspace ("workspace") and the simulated file tree ("files")
// are registered from the start; later facilities register themselves and
// install their sections in registration order.
//
// World time: the desktop is a scheduler attached to the clock. World events
// run at their time while the main thread sleeps on the clock (the engine's
// settle waits), on the manual clock and the real clock alike; on the real
// clock they also run as main-loop work when the main thread is idle.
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
    // commands is taken, or a facility it depends on is not registered yet.
    SimFacility& registerFacility(std::unique_ptr<SimFacility> facility);
    template <typename T>
    T& add(std::unique_ptr<T> facility) {
        T& typed = *facility;
        registerFacility(std::move(facility));
        return typed;
    }
    SimFacility* facility(std::string_view name) const;
    // The registered facility of type T, or null.
    template <typename T>
    T* find() const {
        for (const auto& f : facilities_) {
            if (auto* typed = dynamic_cast<T*>(f.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    // The registered facility of type T; throws std::logic_error when absent.
    template <typename T>
    T& get() const {
        if (T* typed = find<T>()) {
            return *typed;
        }
        throw std::logic_error("sim facility not registered");
    }

    // Installs a fixture whole, or throws SimError and changes nothing.
    // Sections install in registration order, the timeline last.
    void loadFixture(const Json& fixture);

    // Every facility's section, by name.
    Json state() const;

    // Runs one control request ({"op": ...}); never throws. The reply has
    // "ok" and, on failure, "error"; a request "id" is echoed.
    Json handle(const Json& request);
    // One JSON line in, one compact JSON line out (without the LF).
    std::string handleLine(std::string_view line);

    // Longest delay of a world event: a timeline "at" beyond it is refused,
    // and a longer delay given to after() never falls due.
    static constexpr double kMaxDelaySeconds = 1'000'000;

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
    std::vector<std::unique_ptr<SimFacility>> facilities_; // registration order
    std::map<std::string, SimFacility*, std::less<>> byName_;
    std::map<std::string, SimFacility*, std::less<>> byCommand_;
    SimWorkspace* workspace_ = nullptr;
    SimFileSystem* files_ = nullptr;
    std::vector<Timed> timed_;
    std::uint64_t sequence_ = 0;
    int depth_ = 0;
    // Held weakly by main-loop wake-ups, which must not outlive the desktop.
    std::shared_ptr<SimDesktop*> self_ = std::make_shared<SimDesktop*>(this);
};

} // namespace quenbry::platform::sim

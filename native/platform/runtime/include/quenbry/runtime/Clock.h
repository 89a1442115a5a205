#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quenbry::runtime {

using Seconds = std::chrono::duration<double>;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Scheduler;

// Time source of a process. Programs use RealClock; tests use ManualClock,
// whose sleep advances simulated time instead of waiting.
//
// Schedulers attached to a clock (the simulated world, the main loop on a
// manual clock) have their due work run inside sleep(), in time order, so a
// blocking wait on the main thread still sees the world move. A scheduler's
// work runs only on the thread that attached it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;
    // Blocking wait used by the engine for its short settle delays.
    virtual void sleep(Seconds duration) = 0;
    // True when time passes on its own; false when only the test moves it.
    virtual bool passesOnItsOwn() const = 0;

    // Idempotent. Call detach before the scheduler goes away.
    void attach(Scheduler* scheduler);
    void detach(Scheduler* scheduler);

protected:
    // The attached scheduler with the earliest due work, among those attached
    // from `thread` (any thread when none is given).
    std::optional<std::pair<TimePoint, Scheduler*>> earliestDue(std::optional<std::thread::id> thread = std::nullopt) const;

private:
    struct Attached {
        Scheduler* scheduler;
        std::thread::id thread;
    };
    mutable std::mutex mutex_;
    std::vector<Attached> attached_;
};

class RealClock final : public Clock {
public:
    TimePoint now() const override;
    WallTime wallNow() const override;
    // Waits in real time; world work that falls due meanwhile runs at its time.
    void sleep(Seconds duration) override;
    bool passesOnItsOwn() const override { return true; }
};

inline std::chrono::steady_clock::duration toSteady(Seconds s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(s);
}

} // namespace quenbry::runtime

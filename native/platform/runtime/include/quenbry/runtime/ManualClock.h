#pragma once

#include "quenbry/runtime/Clock.h"

#include <optional>
#include <vector>

namespace quenbry::runtime {

// Something that keeps work due at given times on a clock: the main loop, a
// simulated application. ManualClock drives every attached scheduler.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Earliest time at which this scheduler has work, if any.
    virtual std::optional<TimePoint> nextDue() const = 0;
    // Runs the work due at or before `now`.
    virtual void runDue(TimePoint now) = 0;
};

// Deterministic clock for tests. Time moves only through advance() or sleep(),
// which run every attached scheduler's due work in time order.
class ManualClock final : public Clock {
public:
    ManualClock();

    TimePoint now() const override { return now_; }
    WallTime wallNow() const override;
    void sleep(Seconds duration) override { advance(duration); }

    // Moves time forward by `duration`, stopping at each due time on the way
    // to run what is due then, earliest first.
    void advance(Seconds duration);
    // Runs what is due now without moving time.
    void runDueNow();

    void attach(Scheduler* scheduler);
    void detach(Scheduler* scheduler);

private:
    std::optional<std::pair<TimePoint, Scheduler*>> earliestDue() const;

    TimePoint now_;
    WallTime wallOrigin_;
    TimePoint origin_;
    std::vector<Scheduler*> schedulers_;
};

} // namespace quenbry::runtime

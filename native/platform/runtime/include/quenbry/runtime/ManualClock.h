#pragma once

#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/Scheduler.h"

namespace quenbry::runtime {

// Deterministic clock for tests. Time moves only through advance() or sleep(),
// which run every attached scheduler's due work in time order.
class ManualClock final : public Clock {
public:
    ManualClock();

    TimePoint now() const override { return now_; }
    WallTime wallNow() const override;
    void sleep(Seconds duration) override { advance(duration); }
    bool passesOnItsOwn() const override { return false; }

    // Moves time forward by `duration`, stopping at each due time on the way
    // to run what is due then, earliest first.
    void advance(Seconds duration);
    // Runs what is due now without moving time.
    void runDueNow();

private:
    TimePoint now_;
    WallTime wallOrigin_;
    TimePoint origin_;
};

} // namespace quenbry::runtime

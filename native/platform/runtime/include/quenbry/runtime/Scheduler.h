#pragma once

#include "quenbry/runtime/Clock.h"

#include <optional>

namespace quenbry::runtime {

// Something that keeps work due at given times on a clock: the main loop, the
// simulated world. A clock runs the due work of its attached schedulers while
// it sleeps (and, for the manual clock, while a test advances it).
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Earliest time at which this scheduler has work, if any.
    virtual std::optional<TimePoint> nextDue() const = 0;
    // Runs the work due at or before `now`.
    virtual void runDue(TimePoint now) = 0;
};

} // namespace quenbry::runtime

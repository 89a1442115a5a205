#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/ManualClock.h"

#include <algorithm>
#include <thread>

namespace quenbry::runtime {

TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

WallTime RealClock::wallNow() const { return std::chrono::system_clock::now(); }

void RealClock::sleep(Seconds duration) {
    if (duration.count() > 0) {
        std::this_thread::sleep_for(toSteady(duration));
    }
}

ManualClock::ManualClock()
    // A fixed origin keeps runs reproducible; the offset keeps "now minus a
    // little" representable.
    : now_(TimePoint{} + std::chrono::hours(1)),
      wallOrigin_(WallTime{} + std::chrono::seconds(1'800'000'000)),
      origin_(now_) {}

WallTime ManualClock::wallNow() const {
    return wallOrigin_ + std::chrono::duration_cast<WallTime::duration>(now_ - origin_);
}

void ManualClock::attach(Scheduler* scheduler) {
    if (std::find(schedulers_.begin(), schedulers_.end(), scheduler) == schedulers_.end()) {
        schedulers_.push_back(scheduler);
    }
}

void ManualClock::detach(Scheduler* scheduler) {
    schedulers_.erase(std::remove(schedulers_.begin(), schedulers_.end(), scheduler), schedulers_.end());
}

std::optional<std::pair<TimePoint, Scheduler*>> ManualClock::earliestDue() const {
    std::optional<std::pair<TimePoint, Scheduler*>> best;
    for (Scheduler* s : schedulers_) {
        if (auto due = s->nextDue(); due && (!best || *due < best->first)) {
            best = std::make_pair(*due, s);
        }
    }
    return best;
}

void ManualClock::advance(Seconds duration) {
    const TimePoint target = now_ + toSteady(std::max(duration, Seconds(0)));
    while (auto due = earliestDue()) {
        if (due->first > target) {
            break;
        }
        now_ = std::max(now_, due->first);
        due->second->runDue(now_);
    }
    now_ = target;
    runDueNow();
}

void ManualClock::runDueNow() {
    while (auto due = earliestDue()) {
        if (due->first > now_) {
            break;
        }
        due->second->runDue(now_);
    }
}

} // namespace quenbry::runtime

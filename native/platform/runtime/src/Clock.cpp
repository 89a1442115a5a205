/*
 * Keeps a list of schedulers, each tagged with the thread that attached it, and lets a clock run
 * their due work in time order. The real clock sleeps in steps, running the due work of the
 * sleeping thread's own schedulers before each step. The manual clock jumps from one due time to
 * the next across every attached scheduler, whatever thread attached it, then settles at the
 * target.
 */
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/runtime/Scheduler.h"

#include <algorithm>

namespace quenbry::runtime {

void Clock::attach(Scheduler* scheduler) {
    std::lock_guard lock(mutex_);
    // Attaching the same scheduler twice changes nothing; its first entry and thread stay.
    auto known = std::find_if(attached_.begin(), attached_.end(), [&](const Attached& a) { return a.scheduler == scheduler; });
    if (known == attached_.end()) {
        attached_.push_back(Attached{scheduler, std::this_thread::get_id()});
    }
}

void Clock::detach(Scheduler* scheduler) {
    std::lock_guard lock(mutex_);
    std::erase_if(attached_, [&](const Attached& a) { return a.scheduler == scheduler; });
}

std::optional<std::pair<TimePoint, Scheduler*>> Clock::earliestDue(std::optional<std::thread::id> thread) const {
    std::lock_guard lock(mutex_);
    std::optional<std::pair<TimePoint, Scheduler*>> best;
    for (const Attached& a : attached_) {
        // With a thread given, only schedulers attached on that thread count; without one, every
        // scheduler does.
        if (thread && a.thread != *thread) {
            continue;
        }
        // The comparison is strict, so on equal due times the scheduler attached first wins.
        if (auto due = a.scheduler->nextDue(); due && (!best || *due < best->first)) {
            best = std::make_pair(*due, a.scheduler);
        }
    }
    return best;
}

TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

WallTime RealClock::wallNow() const { return std::chrono::system_clock::now(); }

void RealClock::sleep(Seconds duration) {
    // A negative duration counts as zero, so the loop still runs any work already due once before
    // returning.
    const TimePoint target = now() + toSteady(std::max(duration, Seconds(0)));
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        const auto due = earliestDue(self);
        const TimePoint current = now();
        // Due work is checked before the target, so work due exactly at the target still runs
        // before sleep returns.
        if (due && due->first <= current) {
            due->second->runDue(current);
            continue;
        }
        if (current >= target) {
            return;
        }
        // Wakes at the earlier of the next due time and the target, then looks again.
        std::this_thread::sleep_until(due ? std::min(due->first, target) : target);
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

void ManualClock::advance(Seconds duration) {
    // Advancing 10 s with items due at +3 and +7 runs the first with now at +3, the second at +7,
    // then sets now to +10.
    const TimePoint target = now_ + toSteady(std::max(duration, Seconds(0)));
    while (auto due = earliestDue()) {
        if (due->first > target) {
            break;
        }
        // The max keeps time from moving back when an item was already overdue.
        now_ = std::max(now_, due->first);
        due->second->runDue(now_);
    }
    now_ = target;
    runDueNow();
}

void ManualClock::runDueNow() {
    while (auto due = earliestDue()) {
        // Queries again after each run, so work a run schedules for the current time also runs.
        if (due->first > now_) {
            break;
        }
        due->second->runDue(now_);
    }
}

} // namespace quenbry::runtime

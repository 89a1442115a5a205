/*
 * Holds delayed jobs in one vector under one mutex, each stamped with its due time and a sequence
 * number. On a clock that passes on its own, a worker thread sleeps until the earliest due time
 * and runs the due jobs inside the exclusive section. Otherwise the object attaches itself to the
 * clock as its scheduler, and the clock calls nextDue and runDue. takeDue is the only place jobs
 * leave the vector.
 */
#include "DeferredRestores.h"

#include <algorithm>

namespace quenbry::ax {

DeferredRestores::DeferredRestores(runtime::Clock& clock, Exclusive exclusive)
    : clock_(clock), exclusive_(std::move(exclusive)), ownThread_(clock.passesOnItsOwn()) {
    if (ownThread_) {
        worker_ = std::thread([this] { work(); });
    } else {
        clock_.attach(this);
    }
}

// Jobs still pending are not run; they are destroyed with the object.
DeferredRestores::~DeferredRestores() {
    if (ownThread_) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    } else {
        clock_.detach(this);
    }
}

void DeferredRestores::schedule(runtime::Seconds delay, Job job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A negative delay counts as zero; the sequence keeps jobs with equal due times in the
        // order they were scheduled.
        pending_.push_back(Pending{clock_.now() + runtime::toSteady(std::max(delay, runtime::Seconds(0))), sequence_++, std::move(job)});
    }
    wake_.notify_all();
}

std::vector<DeferredRestores::Job> DeferredRestores::takeDue(std::optional<runtime::TimePoint> now) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (Pending& p : pending_) {
        (!now || p.due <= *now ? due : later).push_back(std::move(p));
    }
    pending_ = std::move(later);
    // Example: delays of 0.5 s and 0.2 s scheduled at t=0 and taken at t=1 run the 0.2 s job
    // first.
    std::sort(due.begin(), due.end(),
              [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.sequence < b.sequence; });
    std::vector<Job> jobs;
    for (Pending& p : due) {
        jobs.push_back(std::move(p.job));
    }
    return jobs;
}

std::size_t DeferredRestores::runAllNow() {
    const std::vector<Job> jobs = takeDue(std::nullopt);
    // takeDue returns with the mutex released, so a job may call schedule without deadlocking.
    for (const Job& job : jobs) {
        job();
    }
    return jobs.size();
}

std::size_t DeferredRestores::pending() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pending_.size();
}

void DeferredRestores::work() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (!stopping_) {
        const auto earliest = std::min_element(pending_.begin(), pending_.end(),
                                               [](const Pending& a, const Pending& b) { return a.due < b.due; });
        if (earliest == pending_.end()) {
            wake_.wait(guard);
            continue;
        }
        const runtime::TimePoint due = earliest->due;
        if (clock_.now() < due) {
            wake_.wait_until(guard, due);
            continue;
        }
        // The mutex is released first, because takeDue inside the section locks it again, and
        // schedule must not wait while jobs run.
        guard.unlock();
        // The jobs are taken only once the exclusive section is held: a job
        // that an export runs early (runAllNow) is then gone, never run twice.
        exclusive_([this] {
            for (const Job& job : takeDue(clock_.now())) {
                job();
            }
        });
        guard.lock();
    }
}

std::optional<runtime::TimePoint> DeferredRestores::nextDue() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<runtime::TimePoint> earliest;
    for (const Pending& p : pending_) {
        if (!earliest || p.due < *earliest) {
            earliest = p.due;
        }
    }
    return earliest;
}

void DeferredRestores::runDue(runtime::TimePoint now) {
    for (const Job& job : takeDue(now)) {
        job();
    }
}

} // namespace quenbry::ax

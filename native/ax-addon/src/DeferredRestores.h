#pragma once

#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/Scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quenbry::ax {

// Work that falls due later on the platform clock, off the caller's thread:
// the addon's delayed pasteboard restores, which must run after the export
// that scheduled them has returned to the script.
//
// On a clock that passes on its own a worker thread waits for each due time
// and runs the due jobs inside `exclusive` (the addon lock), so a job never
// meets an export in the middle of its work. On the manual clock the jobs
// run when the test advances the clock (or an export sleeps on it), on that
// thread, which already holds whatever `exclusive` would take.
class DeferredRestores final : private runtime::Scheduler {
public:
    using Job = std::function<void()>;
    using Exclusive = std::function<void(const std::function<void()>&)>;

    DeferredRestores(runtime::Clock& clock, Exclusive exclusive);
    ~DeferredRestores() override;
    DeferredRestores(const DeferredRestores&) = delete;
    DeferredRestores& operator=(const DeferredRestores&) = delete;

    void schedule(runtime::Seconds delay, Job job);
    // Runs every pending job now, earliest first, on the calling thread
    // (which must hold what `exclusive` takes). Returns how many ran.
    std::size_t runAllNow();
    std::size_t pending() const;

private:
    struct Pending {
        runtime::TimePoint due;
        std::uint64_t sequence;
        Job job;
    };

    // Removes and returns the jobs due at `now` (all of them without `now`), in order.
    std::vector<Job> takeDue(std::optional<runtime::TimePoint> now);
    void work();

    // runtime::Scheduler (manual clock only)
    std::optional<runtime::TimePoint> nextDue() const override;
    void runDue(runtime::TimePoint now) override;

    runtime::Clock& clock_;
    const Exclusive exclusive_;
    const bool ownThread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> pending_;
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace quenbry::ax

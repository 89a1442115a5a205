/*
 * Tests the queue of deferred restores. On the manual clock, a job runs when an advance of
 * simulated time reaches its due time, earliest first, and the worker callback is never used.
 * runAllNow drains every pending job at once. On the real clock, the worker callback runs each due
 * job inside whatever wrapper it puts around the call.
 */
#include "DeferredRestores.h"

#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace quenbry::ax_tests {
namespace {

TEST(DeferredRestores, OnTheManualClockJobsRunInDueOrderWhenTimeReachesThem) {
    runtime::ManualClock clock;
    std::vector<int> ran;
    // This worker fails the test if it is ever called, so both jobs must run from the clock
    // advances alone.
    ax::DeferredRestores restores(clock, [](const std::function<void()>&) { FAIL() << "no worker on the manual clock"; });
    restores.schedule(runtime::Seconds(0.9), [&] { ran.push_back(2); });
    restores.schedule(runtime::Seconds(0.5), [&] { ran.push_back(1); });
    // 0.499 s stops just short of the earlier due time of 0.5 s. The next 0.401 s brings the total
    // to 0.9 s, so both jobs run, and the one scheduled second runs first.
    clock.advance(runtime::Seconds(0.499));
    EXPECT_TRUE(ran.empty());
    clock.advance(runtime::Seconds(0.401));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(restores.pending(), 0u);
}

TEST(DeferredRestores, RunAllNowTakesEveryPendingJobOnceEarliestFirst) {
    runtime::ManualClock clock;
    std::vector<int> ran;
    ax::DeferredRestores restores(clock, [](const std::function<void()>& job) { job(); });
    restores.schedule(runtime::Seconds(2), [&] { ran.push_back(2); });
    restores.schedule(runtime::Seconds(1), [&] { ran.push_back(1); });
    // runAllNow returns the number of jobs it ran, here 2. The later advance of 5 s, past both due
    // times, must not run either job again, so ran still holds exactly {1, 2}.
    EXPECT_EQ(restores.runAllNow(), 2u);
    clock.advance(runtime::Seconds(5));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(DeferredRestores, OnTheRealClockAWorkerRunsDueJobsInsideTheExclusiveSection) {
    runtime::RealClock clock;
    std::mutex mutex;
    std::condition_variable done;
    bool inside = false;
    bool ranInside = false;
    bool ran = false;
    {
        // The wrapper raises inside only around the call to job, so ranInside is true only when
        // the worker ran the job through this wrapper.
        ax::DeferredRestores restores(clock, [&](const std::function<void()>& job) {
            inside = true;
            job();
            inside = false;
        });
        restores.schedule(runtime::Seconds(0), [&] {
            std::lock_guard<std::mutex> guard(mutex);
            ranInside = inside;
            ran = true;
            done.notify_all();
        });
        std::unique_lock<std::mutex> guard(mutex);
        // Waits up to 10 s for the job on another thread. Leaving the block destroys restores
        // before ranInside is checked.
        ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return ran; }));
    }
    EXPECT_TRUE(ranInside);
}

} // namespace
} // namespace quenbry::ax_tests

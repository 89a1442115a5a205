/*
 * Tests a serial queue: tasks submitted from any thread run one at a time in submission order,
 * sync blocks until its task has run and runs inline when called from the queue's own task, and
 * destroying the queue runs what was already submitted. The queue may also be destroyed from
 * inside its own task when that task drops the last owner.
 */
#include "quenbry/runtime/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace quenbry::runtime;

TEST(SerialQueue, RunsTasksOneAtATimeInSubmissionOrderFromManyThreads) {
    std::vector<int> seen;
    std::atomic<int> concurrent{0};
    bool overlapped = false;
    {
        SerialQueue queue("test");
        std::vector<std::thread> producers;
        for (int p = 0; p < 4; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < 250; ++i) {
                    queue.async([&, p, i] {
                        // The counter is nonzero only while a task runs, so a nonzero value before
                        // the increment means two tasks overlapped.
                        if (concurrent.fetch_add(1) != 0) {
                            overlapped = true;
                        }
                        seen.push_back(p * 1000 + i);
                        concurrent.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& t : producers) {
            t.join();
        }
    } // destruction runs what was submitted
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_FALSE(overlapped);
    // Each producer's own tasks keep their order.
    std::vector<int> last(4, -1);
    for (int v : seen) {
        // Values are producer*1000+index, so each producer's indices must rise strictly across the
        // whole run.
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}

TEST(SerialQueue, SyncWaitsAndIsSafeFromTheQueueItself) {
    SerialQueue queue("sync");
    int value = 0;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { value = 42; }); // nested: runs inline, no deadlock
    });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, MayBeDestroyedByItsOwnTask) {
    struct Owner {
        SerialQueue queue{"owned"};
    };
    auto owner = std::make_shared<Owner>();
    std::atomic<bool> ran{false};
    std::atomic<bool> released{false};
    std::mutex m;
    std::condition_variable cv;
    // The task holds its own shared_ptr copy, so after owner.reset() the queue lives on until the
    // task drops it; spinning on released makes that drop happen only after the test's reference
    // is gone.
    owner->queue.async([&, keep = owner]() mutable {
        while (!released.load()) {
            std::this_thread::yield();
        }
        keep.reset(); // the last reference: ~SerialQueue runs on its own worker
        std::lock_guard lock(m);
        ran = true;
        cv.notify_all();
    });
    owner.reset();
    released = true;
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ran.load(); }));
}

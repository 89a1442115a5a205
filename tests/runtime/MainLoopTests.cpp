/*
 * Tests a main loop driven by an injected clock: posted tasks run in posting order, and delayed or
 * repeating work runs when a ManualClock is advanced past its due time, while cancelled work and
 * work whose weak owner is gone is skipped. A ManualClock sleep runs other schedulers attached to
 * the clock but not the loop's own work. With a RealClock, run() blocks until quit() runs, even
 * when quit is posted from another thread.
 */
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quenbry::runtime;

namespace {

// Each test gets a fresh manual clock with the loop on it; record() builds a task that appends its
// name to order, so run order is compared as a list of names.
struct LoopFixture : ::testing::Test {
    ManualClock clock;
    MainLoop loop{clock};
    std::vector<std::string> order;
    Task record(std::string name) {
        return [this, name] { order.push_back(name); };
    }
};

TEST_F(LoopFixture, PostedTasksRunInPostingOrderAndTasksTheyPostRunToo) {
    loop.post(record("a"));
    loop.post([this] {
        order.push_back("b");
        loop.post(record("d"));
    });
    loop.post(record("c"));
    // Four tasks run: the three posted up front and "d", which "b" posts while the loop drains,
    // and runUntilIdle returns that count.
    EXPECT_EQ(loop.runUntilIdle(), 4u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(LoopFixture, AdvanceRunsDelayedWorkInTimeOrderThenSubmissionOrder) {
    loop.after(Seconds(0.3), record("300ms"));
    loop.after(Seconds(0.1), record("100ms-first"));
    loop.after(Seconds(0.1), record("100ms-second"));
    loop.after(Seconds(1.0), record("1s"));
    clock.advance(Seconds(0.05));
    EXPECT_TRUE(order.empty());
    // Going from 0.05 s to 0.55 s runs both 0.1 s items in submission order and then the 0.3 s
    // one; the 1 s item falls due only on the next advance.
    clock.advance(Seconds(0.5));
    EXPECT_EQ(order, (std::vector<std::string>{"100ms-first", "100ms-second", "300ms"}));
    clock.advance(Seconds(0.5));
    EXPECT_EQ(order.back(), "1s");
}

TEST_F(LoopFixture, DelayedWorkSeesTheClockAtItsDueTime) {
    const TimePoint start = clock.now();
    Seconds seenAt{};
    // The task reads the clock while it runs, showing that advance stops at each due time instead
    // of jumping straight to the end.
    loop.after(Seconds(0.25), [&] { seenAt = clock.now() - start; });
    clock.advance(Seconds(2));
    EXPECT_DOUBLE_EQ(seenAt.count(), 0.25);
    EXPECT_DOUBLE_EQ(Seconds(clock.now() - start).count(), 2.0);
}

TEST_F(LoopFixture, CancelledWorkNeverRunsAndCancelIsIdempotent) {
    auto item = loop.after(Seconds(0.1), record("cancelled"));
    loop.after(Seconds(0.2), record("kept"));
    item->cancel();
    item->cancel();
    clock.advance(Seconds(1));
    EXPECT_EQ(order, (std::vector<std::string>{"kept"}));
}

TEST_F(LoopFixture, RepeatingTimerFiresEachIntervalUntilCancelledFromInside) {
    int fired = 0;
    WorkItemHandle timer;
    // Fires at 0.1 s and 0.2 s within the first 0.25 s, then once more at 0.3 s; cancelling inside
    // the third run stops every later interval even though 5 s more pass.
    timer = loop.every(Seconds(0.1), [&] {
        if (++fired == 3) {
            timer->cancel();
        }
    });
    clock.advance(Seconds(0.25));
    EXPECT_EQ(fired, 2);
    clock.advance(Seconds(5));
    EXPECT_EQ(fired, 3);
}

TEST_F(LoopFixture, SleepingTaskDoesNotRunOtherMainLoopWorkReentrantly) {
    loop.after(Seconds(0.05), record("timer"));
    loop.post([&] {
        order.push_back("sleep-begin");
        clock.sleep(Seconds(0.1));
        order.push_back("sleep-end");
    });
    loop.runUntilIdle();
    // The timer fell due during the sleep but runs only after the task.
    EXPECT_EQ(order, (std::vector<std::string>{"sleep-begin", "sleep-end", "timer"}));
}

TEST_F(LoopFixture, OtherSchedulersStillRunDuringASleep) {
    // A second scheduler on the same clock: runDue fires it once at or after its due time, then
    // clears due so it cannot fire again.
    struct World : Scheduler {
        std::optional<TimePoint> due;
        bool fired = false;
        std::optional<TimePoint> nextDue() const override { return due; }
        void runDue(TimePoint now) override {
            if (due && *due <= now) {
                fired = true;
                due.reset();
            }
        }
    } world;
    clock.attach(&world);
    world.due = clock.now() + toSteady(Seconds(0.1));
    bool firedDuringSleep = false;
    loop.post([&] {
        clock.sleep(Seconds(0.2));
        firedDuringSleep = world.fired;
    });
    loop.runUntilIdle();
    clock.detach(&world);
    EXPECT_TRUE(firedDuringSleep);
}

struct Owner {
    int calls = 0;
};

TEST_F(LoopFixture, WeakTasksDoNothingOnceTheOwnerIsGone) {
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = owner;
    // weakTask holds the owner weakly, so the 0.1 s item counts once, while the 0.3 s item runs
    // after the owner is released and must skip its callback.
    loop.after(Seconds(0.1), weakTask(owner, [](Owner& o) { ++o.calls; }));
    loop.after(Seconds(0.3), weakTask(owner, [](Owner& o) { ++o.calls; }));
    clock.advance(Seconds(0.2));
    EXPECT_EQ(owner->calls, 1);
    owner.reset();
    EXPECT_TRUE(watch.expired()) << "pending work must not keep its owner alive";
    clock.advance(Seconds(1)); // must not touch the destroyed owner
}

TEST(WeakTask, ForwardsCallbackArgumentsWhileTheOwnerLives) {
    struct Sink {
        std::vector<std::string> seen;
    };
    auto sink = std::make_shared<Sink>();
    std::weak_ptr<Sink> watch = sink;
    std::function<void(int, std::unique_ptr<std::string>)> callback =
        weakTask(watch, [](Sink& s, int n, std::unique_ptr<std::string> text) {
            s.seen.push_back(std::to_string(n) + *text);
        });
    callback(1, std::make_unique<std::string>("a")); // move-only arguments pass through
    EXPECT_EQ(sink->seen, (std::vector<std::string>{"1a"}));
    sink.reset();
    EXPECT_TRUE(watch.expired()) << "a stored callback must not keep its owner alive";
    callback(2, std::make_unique<std::string>("b")); // must not touch the destroyed owner
}

// The producer posts 100 tasks and then a quit task; run() returns only when quit runs, and the
// checks require all 100 in posting order.
TEST(MainLoopRealClock, RunReturnsAfterQuitPostedFromAnotherThread) {
    RealClock clock;
    MainLoop loop(clock);
    std::vector<int> seen;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] { seen.push_back(i); });
        }
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    producer.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(MainLoopRealClock, DelayedWorkRunsOnTheRealClock) {
    RealClock clock;
    MainLoop loop(clock);
    bool ran = false;
    loop.after(Seconds(0.001), [&] {
        ran = true;
        loop.quit();
    });
    loop.run();
    EXPECT_TRUE(ran);
}

} // namespace

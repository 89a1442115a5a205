// World time under the real clock: events of the simulated world fall due
// while the main thread sleeps on the clock, as they do on the manual clock.
// These are the only tests that wait in real time, briefly, because the real
// clock itself is what they check.
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quenbry;
using namespace quenbry::platform::sim;
using namespace std::chrono_literals;

namespace {

TEST(WorldTime, EventsDueDuringARealClockSleepRunInsideItInTimeOrder) {
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    SimDesktop desktop(loop);
    const runtime::TimePoint start = clock.now();
    std::vector<std::pair<std::string, runtime::TimePoint>> ran;
    desktop.after(runtime::Seconds(0.06), [&] { ran.emplace_back("second", clock.now()); });
    desktop.after(runtime::Seconds(0.03), [&] { ran.emplace_back("first", clock.now()); });
    desktop.after(runtime::Seconds(5), [&] { ran.emplace_back("late", clock.now()); });

    clock.sleep(runtime::Seconds(0.15));

    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, "first");
    EXPECT_EQ(ran[1].first, "second");
    EXPECT_GE(ran[0].second - start, 30ms);
    EXPECT_GE(ran[1].second - start, 60ms);
    EXPECT_GE(clock.now() - start, 150ms); // the sleep still lasts its whole time
}

TEST(WorldTime, ASleepOnAnotherThreadLeavesTheWorldToItsOwnThread) {
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    SimDesktop desktop(loop);
    bool ran = false;
    desktop.after(runtime::Seconds(0), [&] { ran = true; });
    std::thread other([&] { clock.sleep(runtime::Seconds(0.02)); });
    other.join();
    EXPECT_FALSE(ran);
    clock.sleep(runtime::Seconds(0));
    EXPECT_TRUE(ran);
}

TEST(WorldTime, AnIdleMainLoopRunsWorldEventsAtTheirTime) {
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    SimDesktop desktop(loop);
    std::vector<std::string> ran;
    desktop.after(runtime::Seconds(0.02), [&] { ran.push_back("world"); });
    loop.after(runtime::Seconds(0.05), [&] {
        ran.push_back("main");
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"world", "main"}));
}

TEST(WorldTime, AManualClockSleepInsideAMainLoopTaskRunsWorldEventsButNotOtherMainLoopWork) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    SimDesktop desktop(loop);
    std::vector<std::string> ran;
    desktop.after(runtime::Seconds(0.05), [&] { ran.push_back("world"); });
    loop.after(runtime::Seconds(0.01), [&] { ran.push_back("main later"); });
    loop.post([&] {
        clock.sleep(runtime::Seconds(0.1));
        ran.push_back("task woke");
    });
    loop.runUntilIdle();
    // The main loop's own item, due during the sleep, waits for the task.
    EXPECT_EQ(ran, (std::vector<std::string>{"world", "task woke", "main later"}));
}

TEST(WorldTime, ADelayBeyondTheBoundNeverFallsDue) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    SimDesktop desktop(loop);
    std::vector<double> ran;
    for (const double seconds : {1e300, 1e20, SimDesktop::kMaxDelaySeconds + 1, SimDesktop::kMaxDelaySeconds, 0.5}) {
        desktop.after(runtime::Seconds(seconds), [&ran, seconds] { ran.push_back(seconds); });
    }
    clock.advance(runtime::Seconds(1));
    EXPECT_EQ(ran, std::vector<double>{0.5});
    clock.advance(runtime::Seconds(SimDesktop::kMaxDelaySeconds));
    EXPECT_EQ(ran, (std::vector<double>{0.5, SimDesktop::kMaxDelaySeconds}));
}

} // namespace

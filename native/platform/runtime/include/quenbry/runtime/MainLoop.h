#pragma once

#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/Scheduler.h"
#include "quenbry/runtime/WorkItem.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quenbry::runtime {

// The process's main thread: posted tasks, delayed work items and repeating
// timers, run one at a time. post() and after() may be called from any thread.
//
// On a clock that does not pass on its own (the manual clock) the loop
// attaches itself as a scheduler: delayed work runs when the test advances
// the clock. A task that sleeps on the manual clock
// does not run other main-loop work re-entrantly; that work runs once the
// task returns, as it would on a real main thread.
class MainLoop final : public Scheduler {
public:
    explicit MainLoop(Clock& clock);
    ~MainLoop() override;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    Clock& clock() { return clock_; }

    void post(Task task);
    WorkItemHandle after(Seconds delay, Task task);
    // Runs `task` every `interval` until the handle is cancelled.
    WorkItemHandle every(Seconds interval, Task task);

    // Runs until quit(). With a real clock it waits for work; with a manual
    // clock it waits only for posted tasks (delayed work needs advance()).
    void run();
    void quit();
    bool isQuitting() const;

    // Runs every posted task and every item due now, including tasks those
    // post, then returns. Returns the number of tasks run.
    std::size_t runUntilIdle();

    // Waits (in real time, up to `timeout`) for a task posted from another
    // thread, then runs what is ready. For tests of cross-thread hand-overs.
    bool waitForPosted(Seconds timeout);

    bool isMainThread() const;

    // Scheduler
    std::optional<TimePoint> nextDue() const override;
    void runDue(TimePoint now) override;

private:
    struct Timed {
        TimePoint due;
        std::uint64_t sequence;
        Task task;
        WorkItemHandle item;
        std::optional<Seconds> repeat;
    };
    struct Later {
        bool operator()(const Timed& a, const Timed& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void schedule(Timed timed);
    // Takes one ready task (posted first, then due timed work) or nothing.
    std::optional<Timed> takeReady(TimePoint now);
    void runOne(Timed& timed);

    Clock& clock_;
    const bool manual_; // the clock moves only when a test advances it
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> posted_;
    std::vector<Timed> timed_; // heap ordered by Later
    std::uint64_t sequence_ = 0;
    bool quit_ = false;
    bool running_ = false;
    int depth_ = 0;
    std::thread::id owner_;
};

} // namespace quenbry::runtime

/*
 * Runs posted tasks and timed work one at a time on the thread that drives it. post() adds to a
 * FIFO, while after() and every() push onto a heap ordered by due time, then sequence. takeReady
 * serves the FIFO first, then at most one due, uncancelled timed item. run() waits on the
 * condition variable between items; on a manual clock the loop is attached as a scheduler, so
 * advancing the clock drives runDue. depth_ marks a task in progress, so that clock sleeps inside
 * a task do not re-enter the loop.
 */
#include "quenbry/runtime/MainLoop.h"

#include <algorithm>

namespace quenbry::runtime {

namespace {
// A repeating timer needs a positive interval, or advance() would never end.
constexpr Seconds kMinimumInterval{0.001};
} // namespace

MainLoop::MainLoop(Clock& clock)
    : clock_(clock), manual_(!clock.passesOnItsOwn()), owner_(std::this_thread::get_id()) {
    if (manual_) {
        clock_.attach(this);
    }
}

MainLoop::~MainLoop() {
    if (manual_) {
        clock_.detach(this);
    }
}

void MainLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    wake_.notify_all();
}

WorkItemHandle MainLoop::after(Seconds delay, Task task) {
    auto item = std::make_shared<WorkItem>();
    // A negative delay counts as zero; schedule() sets the sequence.
    schedule(Timed{clock_.now() + toSteady(std::max(delay, Seconds(0))), 0, std::move(task), item, std::nullopt});
    return item;
}

WorkItemHandle MainLoop::every(Seconds interval, Task task) {
    interval = std::max(interval, kMinimumInterval);
    auto item = std::make_shared<WorkItem>();
    schedule(Timed{clock_.now() + toSteady(interval), 0, std::move(task), item, interval});
    return item;
}

void MainLoop::schedule(Timed timed) {
    {
        std::lock_guard lock(mutex_);
        // Equal due times run in scheduling order, because Later breaks ties by sequence.
        timed.sequence = ++sequence_;
        timed_.push_back(std::move(timed));
        std::push_heap(timed_.begin(), timed_.end(), Later{});
    }
    wake_.notify_all();
}

std::optional<MainLoop::Timed> MainLoop::takeReady(TimePoint now) {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) {
        // Posted tasks carry no item, so they cannot be cancelled and never repeat.
        Timed t{now, 0, std::move(posted_.front()), nullptr, std::nullopt};
        posted_.pop_front();
        return t;
    }
    while (!timed_.empty()) {
        // Only cancelled items at the top are dropped here; deeper ones stay until they reach the
        // top.
        if (timed_.front().item && timed_.front().item->isCancelled()) {
            std::pop_heap(timed_.begin(), timed_.end(), Later{});
            timed_.pop_back();
            continue;
        }
        if (timed_.front().due > now) {
            break;
        }
        std::pop_heap(timed_.begin(), timed_.end(), Later{});
        Timed t = std::move(timed_.back());
        timed_.pop_back();
        return t;
    }
    return std::nullopt;
}

void MainLoop::runOne(Timed& timed) {
    if (timed.item && timed.item->isCancelled()) {
        return;
    }
    ++depth_;
    if (timed.repeat) {
        // Copy: the task may cancel its own timer while it runs.
        Task task = timed.task;
        task();
    } else {
        timed.task();
    }
    --depth_;
    if (timed.repeat && !timed.item->isCancelled()) {
        // The next due time counts from the previous due time, not from when the task ended: every
        // 1 s from 0 gives 1, 2, 3 even if the run at 1 ends at 1.4.
        timed.due += toSteady(*timed.repeat);
        schedule(std::move(timed));
    }
}

void MainLoop::run() {
    owner_ = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (quit_) {
                break;
            }
        }
        if (auto ready = takeReady(clock_.now())) {
            runOne(*ready);
            continue;
        }
        std::unique_lock lock(mutex_);
        // Checked again under the lock, since a post made after takeReady released it would
        // otherwise wait out the timed wait below.
        if (quit_ || !posted_.empty()) {
            continue;
        }
        // On a manual clock timed work never comes due on its own, so only a post or quit wakes
        // the loop.
        if (manual_ || timed_.empty()) {
            wake_.wait(lock, [this] { return quit_ || !posted_.empty() || (!manual_ && !timed_.empty()); });
        } else {
            // An early or spurious wake-up just goes round the loop to takeReady again.
            wake_.wait_until(lock, timed_.front().due);
        }
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

bool MainLoop::isQuitting() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

std::size_t MainLoop::runUntilIdle() {
    std::size_t count = 0;
    while (auto ready = takeReady(clock_.now())) {
        runOne(*ready);
        ++count;
    }
    return count;
}

bool MainLoop::waitForPosted(Seconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // Returns false when nothing is posted within the timeout; otherwise runs everything ready
        // and returns true.
        if (!wake_.wait_for(lock, toSteady(timeout), [this] { return !posted_.empty(); })) {
            return false;
        }
    }
    runUntilIdle();
    return true;
}

bool MainLoop::isMainThread() const { return std::this_thread::get_id() == owner_; }

std::optional<TimePoint> MainLoop::nextDue() const {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) {
        return std::nullopt; // a task is sleeping on the clock: no re-entry
    }
    if (!posted_.empty()) {
        // A pending post counts as due right now.
        return clock_.now();
    }
    // Cancelled items are pruned only when taken, so look past them here.
    std::optional<TimePoint> best;
    for (const Timed& t : timed_) {
        if (t.item && t.item->isCancelled()) {
            continue;
        }
        if (!best || t.due < *best) {
            best = t.due;
        }
    }
    return best;
}

void MainLoop::runDue(TimePoint now) {
    if (depth_ > 0) {
        return;
    }
    while (auto ready = takeReady(now)) {
        runOne(*ready);
    }
}

} // namespace quenbry::runtime

/*
 * Owns one worker thread that runs tasks from a shared FIFO in order. State sits in a shared_ptr
 * held by both the queue and the worker, so a worker detached during destruction by its own task
 * still has its mutex and tasks. Destruction sets stopping, and the worker exits only once the
 * FIFO is empty.
 */
#include "quenbry/runtime/SerialQueue.h"

namespace quenbry::runtime {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()), worker_([state = state_] { work(state); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (isCurrent()) {
        worker_.detach(); // the worker owns the shared state and exits after this task
    } else if (worker_.joinable()) {
        worker_.join();
    }
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(Task task) {
    // Running inline on the worker avoids waiting for a task that could only start after the
    // current one, which would never finish.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    // The task refers to these locals; this wait keeps them alive until it has signalled.
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::drain() {
    sync([] {});
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

void SerialQueue::work(const std::shared_ptr<State>& state) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) {
                return; // stopping and nothing left
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

} // namespace quenbry::runtime

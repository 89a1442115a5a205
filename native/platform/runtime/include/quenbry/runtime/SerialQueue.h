#pragma once

#include "quenbry/runtime/WorkItem.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quenbry::runtime {

// A worker thread with a FIFO: tasks run one at a time in submission order.
// Destruction runs the tasks already submitted, then joins the worker. When
// the queue is destroyed by one of its own tasks (the task held the last
// reference to the queue's owner), the worker finishes that task and exits on
// its own.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(Task task);
    // Submits `task` and waits until it has run.
    void sync(Task task);
    // Waits until every task submitted so far has run.
    void drain();
    bool isCurrent() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<State>& state);

    std::string label_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

} // namespace quenbry::runtime

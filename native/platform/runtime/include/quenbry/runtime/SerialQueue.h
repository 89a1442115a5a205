#pragma once

#include "quenbry/runtime/WorkItem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace quenbry::runtime {

// A worker thread with a FIFO: tasks run one at a time in submission order.
// Destruction runs the tasks already submitted, then joins the worker.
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
    void work();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace quenbry::runtime

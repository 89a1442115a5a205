#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace quenbry::runtime {

using Task = std::function<void()>;

// A cancellable unit of delayed work (the product's cancellable work items and
// timers). Cancelling is thread-safe and idempotent; a cancelled item never runs
// again.
class WorkItem {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

using WorkItemHandle = std::shared_ptr<WorkItem>;

// Wraps `fn` so that it runs only while `owner` is alive; the task holds the
// owner weakly, so pending work never keeps it alive.
template <typename Owner, typename Fn>
Task weakTask(const std::shared_ptr<Owner>& owner, Fn fn) {
    return [weak = std::weak_ptr<Owner>(owner), fn = std::move(fn)]() mutable {
        if (auto strong = weak.lock()) {
            fn(*strong);
        }
    };
}

template <typename Owner, typename Fn>
Task weakTask(const std::weak_ptr<Owner>& owner, Fn fn) {
    return [weak = owner, fn = std::move(fn)]() mutable {
        if (auto strong = weak.lock()) {
            fn(*strong);
        }
    };
}

} // namespace quenbry::runtime

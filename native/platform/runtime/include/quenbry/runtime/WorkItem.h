#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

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

// Wraps `fn` so that it runs only while `owner` is alive; the wrapper holds
// the owner weakly, so pending work and stored callbacks never keep it alive.
// `fn` receives the owner first, then whatever the wrapper is called with, so
// the result serves as a Task and as any callback: `fn(Owner&, Args...)`.
template <typename Owner, typename Fn>
auto weakTask(std::weak_ptr<Owner> owner, Fn fn) {
    return [weak = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
        if (auto strong = weak.lock()) {
            fn(*strong, std::forward<decltype(args)>(args)...);
        }
    };
}

template <typename Owner, typename Fn>
auto weakTask(const std::shared_ptr<Owner>& owner, Fn fn) {
    return weakTask(std::weak_ptr<Owner>(owner), std::move(fn));
}

} // namespace quenbry::runtime

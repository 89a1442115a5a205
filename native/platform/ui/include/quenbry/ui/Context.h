#pragma once

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/ui/TimingFunction.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenbry::ui {

class FontMetrics;

// Settings of the innermost open transaction: whether property changes on
// layers animate by themselves (implicit actions), with which duration and
// curve, and what runs once every animation added inside has stopped. An
// animation group is a transaction in which windows' and views' animator()
// proxies animate too.
struct Transaction {
    bool disableActions = false;
    double duration = 0.25;
    std::optional<TimingFunction> timingFunction;
    // Lets changes to layers that back views animate implicitly.
    bool allowsImplicitAnimation = false;
    bool isAnimationGroup = false;
    std::function<void()> completion;
};

// Shared state of one user interface: the clock every animation runs on, the
// main loop their completions run on, the transaction stack, the text metrics
// layouts use, and a change counter that presenters watch so that nothing is
// redrawn unless something changed or an animation runs. Main thread only.
// Layers, views and windows must not outlive their context.
class Context {
public:
    Context(runtime::MainLoop& loop, std::shared_ptr<const FontMetrics> metrics);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    runtime::MainLoop& loop() { return loop_; }
    runtime::Clock& clock() { return loop_.clock(); }
    // Seconds on the clock since the context was made; animations' begin
    // times use it.
    double mediaTime() const;
    const FontMetrics& fontMetrics() const { return *metrics_; }

    // Opens a nested transaction; commit() closes the innermost one. Its
    // completion runs on the main loop once every animation added while it
    // was open has stopped (at once, as a posted task, when there were none).
    Transaction& begin();
    void commit();
    // begin(), `changes`, commit().
    void transaction(const std::function<void(Transaction&)>& changes);
    // Runs `changes` in a transaction with implicit actions disabled.
    void withoutActions(const std::function<void()>& changes);
    // An animation group: begin() marked as a group, `changes` (which set its
    // duration and curve and call animator() proxies), commit().
    void runAnimationGroup(const std::function<void(Transaction&)>& changes, std::function<void()> completion = {});
    // The innermost open transaction, or null.
    const Transaction* current() const { return stack_.empty() ? nullptr : &stack_.back().settings; }
    // The innermost open animation group, or null.
    const Transaction* currentAnimationGroup() const;

    // Bookkeeping of the animations added inside open transactions.
    struct CompletionGroup;
    using CompletionToken = std::vector<std::shared_ptr<CompletionGroup>>;
    // Counts a new animation in every open transaction.
    CompletionToken animationStarted();
    // The animation stopped (finished or removed).
    void animationStopped(CompletionToken& token);
    // Animations added and not yet ended (repeating ones never end).
    std::size_t runningAnimations() const { return running_; }

    // Something visible changed: presenters redraw.
    void noteChange();
    std::uint64_t changeCount() const { return changes_; }
    using ChangeObserver = std::function<void()>;
    // Observers run synchronously on every change; keep them cheap (post).
    std::size_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(std::size_t id);

private:
    struct Open {
        Transaction settings;
        std::shared_ptr<CompletionGroup> group;
    };
    void finish(const std::shared_ptr<CompletionGroup>& group);

    runtime::MainLoop& loop_;
    std::shared_ptr<const FontMetrics> metrics_;
    runtime::TimePoint origin_;
    std::deque<Open> stack_; // a deque: references to open transactions stay valid while nested ones open
    std::size_t running_ = 0;
    std::uint64_t changes_ = 0;
    std::vector<std::pair<std::size_t, ChangeObserver>> observers_;
    std::size_t nextObserver_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct Context::CompletionGroup {
    int pending = 0;
    bool committed = false;
    std::function<void()> completion;
};

} // namespace quenbry::ui

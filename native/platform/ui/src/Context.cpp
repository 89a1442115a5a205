/*
 * Tracks nested transactions and the animations started inside them, so that each transaction's
 * completion runs once all its animations have stopped. begin pushes an open transaction with a
 * shared completion group. animationStarted adds one pending count to every open group and returns
 * those groups as a token, and animationStopped takes the counts back off. commit marks a group
 * committed and finishes it at once if nothing is pending. Completions are posted to the main loop
 * and skipped if the Context is gone by then. It also reports media time since construction and
 * notifies change observers.
 */
#include "quenbry/ui/Context.h"

#include "quenbry/ui/Text.h"

#include <algorithm>
#include <stdexcept>

namespace quenbry::ui {

Context::Context(runtime::MainLoop& loop, std::shared_ptr<const FontMetrics> metrics)
    : loop_(loop), metrics_(std::move(metrics)), origin_(loop.clock().now()) {
    if (!metrics_) {
        throw std::invalid_argument("ui::Context needs font metrics");
    }
}

Context::~Context() { *alive_ = false; }

double Context::mediaTime() const { return runtime::Seconds(loop_.clock().now() - origin_).count(); }

Transaction& Context::begin() {
    Open open;
    open.group = std::make_shared<CompletionGroup>();
    stack_.push_back(std::move(open));
    return stack_.back().settings;
}

void Context::commit() {
    if (stack_.empty()) {
        throw std::logic_error("ui::Context::commit without begin");
    }
    Open open = std::move(stack_.back());
    stack_.pop_back();
    // Taken at commit, so a completion set at any point between begin and commit is used.
    open.group->completion = std::move(open.settings.completion);
    open.group->committed = true;
    // Nothing is pending, so finish now; otherwise the last animationStopped does it.
    if (open.group->pending == 0) {
        finish(open.group);
    }
}

void Context::transaction(const std::function<void(Transaction&)>& changes) {
    changes(begin());
    commit();
}

void Context::withoutActions(const std::function<void()>& changes) {
    begin().disableActions = true;
    changes();
    commit();
}

void Context::runAnimationGroup(const std::function<void(Transaction&)>& changes, std::function<void()> completion) {
    Transaction& group = begin();
    group.isAnimationGroup = true;
    group.completion = std::move(completion);
    changes(group);
    commit();
}

const Transaction* Context::currentAnimationGroup() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (it->settings.isAnimationGroup) {
            return &it->settings;
        }
    }
    return nullptr;
}

Context::CompletionToken Context::animationStarted() {
    ++running_;
    CompletionToken token;
    for (Open& open : stack_) {
        // A nested animation holds up every enclosing transaction, not just the innermost one.
        ++open.group->pending;
        token.push_back(open.group);
    }
    return token;
}

void Context::animationStopped(CompletionToken& token) {
    // Never drops below zero.
    if (running_ > 0) {
        --running_;
    }
    for (const auto& group : token) {
        // An uncommitted group is left for commit to finish.
        if (--group->pending == 0 && group->committed) {
            finish(group);
        }
    }
    // Cleared so that a repeated call releases no group twice.
    token.clear();
}

void Context::finish(const std::shared_ptr<CompletionGroup>& group) {
    if (!group->completion) {
        return;
    }
    // Completions run after the current work, as the main loop's next task.
    loop_.post([alive = std::weak_ptr<bool>(alive_), completion = std::move(group->completion)] {
        if (auto live = alive.lock(); live && *live) {
            completion();
        }
    });
    // Cleared so that a later finish on the same group posts nothing.
    group->completion = nullptr;
}

void Context::noteChange() {
    ++changes_;
    // Copy: an observer may remove itself.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) {
        observer();
    }
}

std::size_t Context::addChangeObserver(ChangeObserver observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    // Ids only increase and are never reused.
    return nextObserver_++;
}

void Context::removeChangeObserver(std::size_t id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace quenbry::ui

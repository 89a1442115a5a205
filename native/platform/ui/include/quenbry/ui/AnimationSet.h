#pragma once

#include "quenbry/ui/Animation.h"
#include "quenbry/ui/Context.h"

#include <memory>
#include <string>
#include <vector>

namespace quenbry::ui {

// The animations attached to one object (a layer, a window), by key: adding
// under a key replaces what was there; each ends on the clock through a
// main-loop work item, runs its onStop and, unless kept, goes away.
class AnimationSet {
public:
    // `changed` runs whenever the set changes (added, ended, removed).
    AnimationSet(Context& context, std::function<void()> changed);
    ~AnimationSet();
    AnimationSet(const AnimationSet&) = delete;
    AnimationSet& operator=(const AnimationSet&) = delete;

    // Copies `animation`; its begin time 0 means now.
    void add(const Animation& animation, const std::string& key);
    void remove(const std::string& key);
    void removeAll();
    const Animation* find(const std::string& key) const;
    std::vector<std::string> keys() const;
    bool empty() const { return entries_.empty(); }

    using Apply = std::function<void(const std::string& keyPath, const Value& value)>;
    // Every attached animation's values at the current time, in the order
    // they were added (later ones win).
    void evaluate(const Animation::ModelLookup& model, const Apply& apply) const;

private:
    struct Entry {
        std::uint64_t id;
        std::string key;
        std::unique_ptr<Animation> animation;
        double start; // media time
        runtime::WorkItemHandle endTimer;
        Context::CompletionToken token;
        bool ended = false;
    };
    void ended(std::uint64_t id);
    // Detaches entry `index`, reporting `finished` to its onStop.
    void stop(std::size_t index, bool finished);

    Context& context_;
    std::function<void()> changed_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<AnimationSet*> self_;
};

} // namespace quenbry::ui

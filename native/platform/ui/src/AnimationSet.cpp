/*
 * Holds the animations attached to one owner, each with a start time, an optional key and a
 * completion token from the Context so that open transactions wait for it. add clones the
 * animation, first removing any entry with the same non-empty key, and schedules an end timer when
 * the active duration is finite. ended then either removes the entry through stop or keeps it
 * marked finished. Timer callbacks reach the set through a shared pointer to it that the
 * destructor clears, so late timers do nothing. evaluate samples each entry at the current media
 * time and applies its values in the order the entries were added.
 */
#include "quenbry/ui/AnimationSet.h"

#include <algorithm>
#include <cmath>

namespace quenbry::ui {

AnimationSet::AnimationSet(Context& context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)), self_(std::make_shared<AnimationSet*>(this)) {}

AnimationSet::~AnimationSet() {
    // The owner is going away: no callbacks, but open transactions must not
    // wait for animations that will never end.
    *self_ = nullptr;
    for (Entry& entry : entries_) {
        if (entry.endTimer) {
            entry.endTimer->cancel();
        }
        if (!entry.ended) {
            context_.animationStopped(entry.token);
        }
    }
}

void AnimationSet::add(const Animation& animation, const std::string& key) {
    if (!key.empty()) {
        remove(key);
    }
    Entry entry;
    entry.id = nextId_++;
    entry.key = key;
    entry.animation = animation.clone();
    const double now = context_.mediaTime();
    // A non-zero beginTime is taken as an absolute media time; zero means start now.
    entry.start = animation.beginTime != 0 ? animation.beginTime : now;
    entry.token = context_.animationStarted();
    const double end = entry.start + entry.animation->activeDuration();
    if (std::isfinite(end)) {
        const std::uint64_t id = entry.id;
        // Animations that repeat forever get no timer. A start already in the past clamps the
        // delay to zero.
        entry.endTimer = context_.loop().after(runtime::Seconds(std::max(0.0, end - now)), [weak = std::weak_ptr(self_), id] {
            if (auto self = weak.lock(); self && *self) {
                (*self)->ended(id);
            }
        });
    }
    entries_.push_back(std::move(entry));
    if (changed_) {
        changed_();
    }
}

void AnimationSet::ended(std::uint64_t id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end() || it->ended) {
        return;
    }
    if (it->animation->removedOnCompletion) {
        // Removal reports onStop(true) through stop.
        stop(static_cast<std::size_t>(it - entries_.begin()), true);
        return;
    }
    // Kept: it stays attached (showing its fill) but has finished.
    it->ended = true;
    it->endTimer.reset();
    // Copied before the callbacks, because changed_ may alter entries_ and invalidate it.
    auto onStop = it->animation->onStop;
    context_.animationStopped(it->token);
    if (changed_) {
        changed_();
    }
    if (onStop) {
        onStop(true);
    }
}

void AnimationSet::stop(std::size_t index, bool finished) {
    // The entry is taken out of the list before any callback runs, so callbacks see the set
    // without it.
    Entry entry = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    if (entry.endTimer) {
        entry.endTimer->cancel();
    }
    const bool wasRunning = !entry.ended;
    // An entry that already ended has released its token and reported onStop, so neither happens
    // twice.
    if (wasRunning) {
        context_.animationStopped(entry.token);
    }
    if (changed_) {
        changed_();
    }
    if (wasRunning && entry.animation->onStop) {
        entry.animation->onStop(finished);
    }
}

void AnimationSet::remove(const std::string& key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (it != entries_.end()) {
        stop(static_cast<std::size_t>(it - entries_.begin()), false);
    }
}

void AnimationSet::removeAll() {
    while (!entries_.empty()) {
        stop(0, false);
    }
}

const Animation* AnimationSet::find(const std::string& key) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    return it == entries_.end() ? nullptr : it->animation.get();
}

std::vector<std::string> AnimationSet::keys() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) {
        if (!e.key.empty()) {
            out.push_back(e.key);
        }
    }
    return out;
}

void AnimationSet::evaluate(const Animation::ModelLookup& model, const Apply& apply) const {
    if (entries_.empty()) {
        return;
    }
    const double now = context_.mediaTime();
    std::vector<std::pair<std::string, Value>> values;
    for (const Entry& e : entries_) {
        values.clear();
        e.animation->evaluate(now - e.start, model, values);
        for (const auto& [keyPath, value] : values) {
            apply(keyPath, value);
        }
    }
}

} // namespace quenbry::ui

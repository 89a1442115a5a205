#pragma once

#include "quenbry/ui/TimingFunction.h"
#include "quenbry/ui/Value.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenbry::ui {

// What an animation shows outside its active time: before its begin time
// (backwards), after its end (forwards), both, or nothing.
enum class FillMode { removed, forwards, backwards, both };

constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

// A timed change of one property (or, for groups, several), evaluated on the
// clock: the model value stays what code set; the presentation value is what
// the running animations make of it at the current time.
class Animation {
public:
    virtual ~Animation() = default;

    // Key path of the animated property ("opacity", "transform.scale",
    // "bounds.size", ...); empty for groups.
    std::string keyPath;
    double duration = 0.25;
    // Absolute time (Context::mediaTime seconds) at which it starts; 0 means
    // when it is added. Within a group, relative to the group's start.
    double beginTime = 0;
    // None is linear pacing.
    std::optional<TimingFunction> timingFunction;
    // Iterations; 0 and 1 play once; kRepeatForever never ends.
    double repeatCount = 0;
    bool autoreverses = false;
    FillMode fillMode = FillMode::removed;
    // False keeps it attached after it ends (with fillMode forwards it keeps
    // showing its last value).
    bool removedOnCompletion = true;
    // Runs once when it ends (true) or is removed or replaced first (false).
    std::function<void(bool finished)> onStop;

    virtual std::unique_ptr<Animation> clone() const = 0;

    // Seconds from start to end, repeats included (infinite for ever).
    double activeDuration() const;
    // Progress (0...1, paced) at `localTime` seconds after its start, or
    // nothing when it shows nothing then.
    std::optional<double> progressAt(double localTime) const;

    // Adds (key path, value) pairs for time `localTime` after its start.
    // `model` gives the model value of a key path (the default for missing
    // from/to values).
    using ModelLookup = std::function<Value(const std::string&)>;
    virtual void evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const = 0;
};

// From one value to another; a missing end takes the model value.
class BasicAnimation final : public Animation {
public:
    BasicAnimation() = default;
    BasicAnimation(std::string key, std::optional<Value> fromValue, std::optional<Value> toValue, double seconds,
                   std::optional<TimingFunction> timing = std::nullopt);

    std::optional<Value> from;
    std::optional<Value> to;

    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }
    void evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const override;
};

// Through a list of values at key times (fractions of the duration).
class KeyframeAnimation final : public Animation {
public:
    enum class CalculationMode { linear, discrete };

    std::vector<Value> values;
    // Empty: evenly spaced. Linear: one per value. Discrete: one per value,
    // or one more (the last closes the final value's interval).
    std::vector<double> keyTimes;
    // One per segment between values; missing ones are linear.
    std::vector<TimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::linear;

    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }
    void evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const override;
    // The value at paced progress p (0...1).
    Value valueAtProgress(double p) const;
};

// Several animations sharing one timeline; each child's begin time is
// relative to the group's start, and the group's duration cuts them off.
class AnimationGroup final : public Animation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup&) = delete;

    std::vector<std::unique_ptr<Animation>> animations;

    AnimationGroup& add(const Animation& animation) {
        animations.push_back(animation.clone());
        return *this;
    }
    std::unique_ptr<Animation> clone() const override { return std::make_unique<AnimationGroup>(*this); }
    void evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const override;
};

} // namespace quenbry::ui

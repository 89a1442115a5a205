/*
 * Turns an animation's local time into a progress fraction and then into property values.
 * Animation::progressAt handles repeats, autoreverse, fill modes and an optional timing function;
 * BasicAnimation interpolates between explicit endpoints or the model's current value,
 * KeyframeAnimation picks or interpolates between keyframes, and AnimationGroup converts its own
 * progress back into a time and evaluates each child at that time minus the child's begin time.
 * Values are appended to the caller's vector as key path/value pairs, and nothing is appended when
 * progressAt gives no value.
 */
#include "quenbry/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace quenbry::ui {

double Animation::activeDuration() const {
    if (repeatCount == kRepeatForever) {
        return kRepeatForever;
    }
    // A repeat count of zero or less plays once. Example: duration 2, repeatCount 3, autoreverses
    // gives 2 * 3 * 2 = 12.
    const double iterations = repeatCount > 0 ? repeatCount : 1;
    return duration * iterations * (autoreverses ? 2 : 1);
}

std::optional<double> Animation::progressAt(double t) const {
    const bool backwards = fillMode == FillMode::backwards || fillMode == FillMode::both;
    const bool forwards = fillMode == FillMode::forwards || fillMode == FillMode::both;
    const auto paced = [this](double fraction) { return timingFunction ? timingFunction->valueAt(fraction) : fraction; };
    if (t < 0) {
        return backwards ? std::optional<double>(paced(0)) : std::nullopt;
    }
    const double active = activeDuration();
    // With no duration, the animation is already at its end from time 0 onward.
    if (duration <= 0) {
        return forwards ? std::optional<double>(paced(1)) : std::nullopt;
    }
    double cycle = 0;
    double fraction = 0;
    if (t >= active) {
        if (!forwards) {
            return std::nullopt;
        }
        // The end of the last iteration: 1, or 0 when it played in reverse.
        const double iterations = (repeatCount > 0 ? repeatCount : 1) * (autoreverses ? 2 : 1);
        const double whole = std::floor(iterations);
        fraction = iterations == whole ? 1 : iterations - whole;
        cycle = iterations == whole ? whole - 1 : whole;
    } else {
        cycle = std::floor(t / duration);
        fraction = t / duration - cycle;
    }
    // Odd cycles of an autoreversing animation run backwards.
    if (autoreverses && std::fmod(cycle, 2) == 1) {
        fraction = 1 - fraction;
    }
    return paced(fraction);
}

BasicAnimation::BasicAnimation(std::string key, std::optional<Value> fromValue, std::optional<Value> toValue, double seconds,
                               std::optional<TimingFunction> timing)
    : from(std::move(fromValue)), to(std::move(toValue)) {
    keyPath = std::move(key);
    duration = seconds;
    timingFunction = timing;
}

void BasicAnimation::evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const {
    const auto p = progressAt(localTime);
    if (!p) {
        return;
    }
    // A missing endpoint takes the model's current value for the key path.
    const Value a = from ? *from : model(keyPath);
    const Value b = to ? *to : model(keyPath);
    out.emplace_back(keyPath, interpolate(a, b, *p));
}

Value KeyframeAnimation::valueAtProgress(double p) const {
    if (values.empty()) {
        return {};
    }
    const std::size_t n = values.size();
    std::vector<double> times = keyTimes;
    const bool discrete = calculationMode == CalculationMode::discrete;
    // keyTimes are used only when there is one per value, or one more than that in discrete mode;
    // otherwise evenly spaced times replace them.
    if (times.size() != n && !(discrete && times.size() == n + 1)) {
        times.clear();
        const std::size_t intervals = discrete ? n : n - 1;
        for (std::size_t i = 0; i <= intervals; ++i) {
            // Example: three values give 0, 0.5, 1 when interpolating, and 0, 1/3, 2/3, 1 in
            // discrete mode.
            times.push_back(intervals == 0 ? 0 : static_cast<double>(i) / intervals);
        }
    }
    if (discrete) {
        std::size_t index = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Picks the last keyframe whose time is at or before p.
            if (p >= times[i]) {
                index = i;
            }
        }
        return values[index];
    }
    if (n == 1 || p <= times.front()) {
        return values.front();
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p <= times[i + 1]) {
            const double span = times[i + 1] - times[i];
            // A zero-length segment jumps straight to its end value.
            double local = span > 0 ? (p - times[i]) / span : 1;
            // Timing function i shapes segment i only; segments without one stay linear.
            if (i < timingFunctions.size()) {
                local = timingFunctions[i].valueAt(local);
            }
            return interpolate(values[i], values[i + 1], local);
        }
    }
    return values.back();
}

void KeyframeAnimation::evaluate(double localTime, const ModelLookup&, std::vector<std::pair<std::string, Value>>& out) const {
    if (const auto p = progressAt(localTime); p && !values.empty()) {
        out.emplace_back(keyPath, valueAtProgress(*p));
    }
}

AnimationGroup::AnimationGroup(const AnimationGroup& other) : Animation(other) {
    for (const auto& child : other.animations) {
        animations.push_back(child->clone());
    }
}

void AnimationGroup::evaluate(double localTime, const ModelLookup& model, std::vector<std::pair<std::string, Value>>& out) const {
    const auto p = progressAt(localTime);
    if (!p) {
        return;
    }
    // The group's own time within one iteration, after its fill rules.
    const double groupTime = *p * duration;
    for (const auto& child : animations) {
        child->evaluate(groupTime - child->beginTime, model, out);
    }
}

} // namespace quenbry::ui

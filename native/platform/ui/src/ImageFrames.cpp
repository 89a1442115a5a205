/*
 * Turns decoded animation frames into images with per-frame delays, then into a discrete keyframe
 * animation of a layer's "contents". That animation's key times are the cumulative delays as
 * fractions of the total duration.
 */
#include "quenbry/ui/ImageFrames.h"

#include <algorithm>
#include <numeric>

namespace quenbry::ui {

double ImageFrames::totalDuration() const { return std::accumulate(delays.begin(), delays.end(), 0.0); }

ImageFrames imageFrames(const std::vector<platform::AnimationFrame>& frames, double pixelsPerPoint) {
    ImageFrames out;
    for (const auto& frame : frames) {
        out.images.push_back(Image::bitmap(frame.image, pixelsPerPoint));
        // A missing or negative delay becomes 0, so totalDuration can only be zero or positive.
        out.delays.push_back(std::max(0.0, frame.delay.value_or(0)));
    }
    return out;
}

std::optional<KeyframeAnimation> contentsAnimation(const ImageFrames& frames) {
    const double total = frames.totalDuration();
    // No animation is built with no frames or when every delay is zero, which also keeps the
    // division by total below from dividing by zero.
    if (frames.images.empty() || total <= 0) {
        return std::nullopt;
    }
    KeyframeAnimation animation;
    animation.keyPath = "contents";
    animation.calculationMode = KeyframeAnimation::CalculationMode::discrete;
    animation.duration = total;
    // keyTimes gets one more entry than values: it starts at 0, and each frame adds the end of its
    // interval. Delays 0.1 and 0.3 give a total of 0.4 and key times 0, 0.25 and 1.
    animation.keyTimes.push_back(0);
    double sum = 0;
    for (std::size_t i = 0; i < frames.images.size(); ++i) {
        animation.values.emplace_back(frames.images[i]);
        sum += frames.delays[i];
        // min keeps rounding in the running sum from pushing the last key time past 1.
        animation.keyTimes.push_back(std::min(1.0, sum / total));
    }
    return animation;
}

} // namespace quenbry::ui

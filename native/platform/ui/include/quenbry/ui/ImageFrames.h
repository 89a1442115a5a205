#pragma once

#include "quenbry/platform/ImageDecoder.h"
#include "quenbry/ui/Animation.h"
#include "quenbry/ui/Image.h"

#include <vector>

namespace quenbry::ui {

// Frames of an image sequence (GIF frames from the platform's decoder) as
// images a layer can show, with their delays in seconds.
struct ImageFrames {
    std::vector<ImageRef> images;
    std::vector<double> delays;
    double totalDuration() const;
};

// Missing delays count as 0; `pixelsPerPoint` relates the frames' pixels to
// points (2 for frames drawn for a double-density display).
ImageFrames imageFrames(const std::vector<platform::AnimationFrame>& frames, double pixelsPerPoint = 1);

// A discrete key-frame animation of "contents" through the frames, each for
// its delay (key times: 0, then the running sum of delays over the total,
// one more than there are frames). None when the delays add up to nothing.
std::optional<KeyframeAnimation> contentsAnimation(const ImageFrames& frames);

} // namespace quenbry::ui

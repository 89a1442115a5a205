#pragma once

#include "quenbry/platform/ImageDecoder.h"

namespace quenbry::platform::linuxos {

// Decodes every frame of a GIF, composited onto the logical screen with the
// frames' disposal methods and transparency. A file cut short keeps the
// frames completed before the cut; none when not even one frame decodes, or
// when the canvas or the total of decoded pixels exceeds the decoder's limits.
std::optional<std::vector<AnimationFrame>> decodeGif(std::span<const std::uint8_t> bytes, bool firstFrameOnly);

} // namespace quenbry::platform::linuxos

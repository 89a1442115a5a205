#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quenbry::testing {

// Builds GIF files in memory with giflib's encoder, for decoder tests.
struct GifFrameSpec {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // width * height palette indices
    // Graphic control extension; none writes the frame without one.
    std::optional<int> delayCentiseconds;
    int disposal = 0;
    int transparentIndex = -1;
    bool interlaced = false;
};

// Palette entries are 0xRRGGBB; the palette is padded to a power of two.
std::vector<std::uint8_t> writeGif(int width, int height, const std::vector<std::uint32_t>& palette,
                                   const std::vector<GifFrameSpec>& frames);

} // namespace quenbry::testing

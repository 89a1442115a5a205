#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quenbry::platform {

// A decoded bitmap: premultiplied ARGB32 pixels (0xAARRGGBB in native
// endianness, as cairo's image surfaces hold them), row after row, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool isValid() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height;
    }
};

// One frame of an image sequence, composited onto the full canvas. Delays are
// the raw values stored in the file, in seconds; interpreting missing or tiny
// delays is the caller's business.
struct AnimationFrame {
    Image image;
    std::optional<double> delay;
    std::optional<double> unclampedDelay;
};

// Decodes image files already read into memory (PNG, SVG, GIF).
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // A still image; for a GIF, its first frame. None when the bytes are not
    // a supported image.
    virtual std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes) const = 0;
    // Every frame of an image sequence (a still image is a sequence of one
    // frame without delays). None when the bytes do not decode.
    virtual std::optional<std::vector<AnimationFrame>> decodeAnimation(std::span<const std::uint8_t> bytes) const = 0;
};

} // namespace quenbry::platform

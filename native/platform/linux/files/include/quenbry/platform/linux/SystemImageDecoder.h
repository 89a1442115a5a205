#pragma once

#include "quenbry/platform/ImageDecoder.h"

namespace quenbry::platform::linuxos {

// Decodes PNG with cairo, SVG with librsvg and GIF with giflib. Pure: it
// touches no file, so any FileSystem can feed it.
class SystemImageDecoder final : public ImageDecoder {
public:
    std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes) const override;
    std::optional<std::vector<AnimationFrame>> decodeAnimation(std::span<const std::uint8_t> bytes) const override;
};

} // namespace quenbry::platform::linuxos

#pragma once

#include "quenbry/ui/Image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::ui::render {

// An SVG document as an image of its intrinsic size (librsvg reads it);
// null when the text is not a drawable SVG.
ImageRef loadSvg(std::string_view source);

// Placeholder artwork of our own for the image files the widget names
// ("widget-check.svg", "selection-trigger.svg", the action and mascot icons),
// so it draws without the host's resources: simple shapes, one colour per
// family of icons. None for other names.
std::optional<std::string> placeholderAssetSvg(const std::string& fileName);
const std::vector<std::string>& placeholderAssetNames();

} // namespace quenbry::ui::render

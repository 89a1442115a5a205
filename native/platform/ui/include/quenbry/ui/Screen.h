#pragma once

#include "quenbry/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenbry::ui {

// One display, in global coordinates (the first screen's bottom-left corner
// is the origin). The visible frame leaves out the menu bar and the dock.
struct Screen {
    Rect frame;
    Rect visibleFrame;
    std::optional<std::uint32_t> displayId;
    double backingScaleFactor = 2;
    std::string name;

    bool operator==(const Screen&) const = default;
};

} // namespace quenbry::ui

#pragma once

#include "quenbry/ui/Geometry.h"

namespace quenbry::widget {

// The widget draws with the toolkit, so its geometry is the toolkit's:
// points, origin bottom-left, y up.
using ui::Point;
using ui::Rect;
using ui::Size;

} // namespace quenbry::widget

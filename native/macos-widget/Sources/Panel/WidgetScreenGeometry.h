#pragma once

#include "Shared/Geometry.h"

#include "quenbry/ui/Screen.h"

#include <optional>
#include <vector>

namespace quenbry::widget {

// Screen choice and clamping for the widget's windows, in global coordinates.

// The first screen whose visible frame, or else whose frame, contains the
// point (tested per screen in order); none when no screen does.
std::optional<ui::Screen> screenContaining(Point point, const std::vector<ui::Screen>& screens);
// As above, else the screen whose visible-frame centre is nearest (the
// first on ties); none only without screens.
std::optional<ui::Screen> screenForPoint(Point point, const std::vector<ui::Screen>& screens);
// The screen for the centre of a box, testing visible frames only, else
// the nearest visible-frame centre.
std::optional<ui::Screen> bestScreenForBox(Point origin, Size size, const std::vector<ui::Screen>& screens);
// x into [minX, maxX - width], then y likewise; the minimum is applied
// first, so a box larger than the area sticks to its maximum side.
Point clampOriginInto(Point origin, Size size, const Rect& area);

// Where a small window (a tooltip, the toast) goes next to the widget's
// box: left, right, above, below, the first lying wholly inside `visible`;
// if none fits, the candidate moved the least when clamped into it.
Rect sidePreferenceFrame(const Rect& box, Size size, double gap, const Rect& visible);

} // namespace quenbry::widget

#pragma once

#include "quenbry/ui/Events.h"
#include "quenbry/ui/View.h"

#include <functional>

namespace quenbry::widget {

// The press handling shared by the widget's state views: after a mouse
// down, left-mouse-dragged and -up events go to the tracker; once the
// pointer is 3 points (in window coordinates) from where it went down the
// press becomes a drag, else the mouse up is a click.
struct ClickDragHandlers {
    // The press turned into a drag (with the mouse-down event).
    std::function<void(const ui::MouseEvent& down)> dragStarted;
    std::function<void(const ui::MouseEvent& current)> dragMoved;
    std::function<void()> dragEnded;
    // Mouse up without a drag; `upInside` is whether it happened in the view's bounds.
    std::function<void(bool downInside, bool upInside)> clicked;
};

constexpr double kDragThreshold = 3;

void trackClickOrDrag(ui::View& view, const ui::MouseEvent& down, ClickDragHandlers handlers);

} // namespace quenbry::widget

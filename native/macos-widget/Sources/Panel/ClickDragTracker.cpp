/*
 * Tells a click from a drag after a mouse down on a view. trackClickOrDrag hands left-drag and
 * left-up events to the window's tracking callback. The first drag at least kDragThreshold from
 * the down point starts a drag and calls dragStarted with the original down event, and later drags
 * call dragMoved. The mouse up ends tracking with dragEnded or clicked.
 */
#include "Panel/ClickDragTracker.h"

#include "quenbry/ui/Window.h"

#include <cmath>
#include <memory>

namespace quenbry::widget {

namespace {

// The test is inclusive, so points on any of the four edges count as inside.
bool insideBounds(const ui::View& view, ui::Point inWindow) {
    const ui::Point p = view.convertFromWindow(inWindow);
    const ui::Rect b = view.bounds();
    return p.x >= b.minX() && p.x <= b.maxX() && p.y >= b.minY() && p.y <= b.maxY();
}

} // namespace

void trackClickOrDrag(ui::View& view, const ui::MouseEvent& down, ClickDragHandlers handlers) {
    ui::Window* window = view.window();
    if (window == nullptr) {
        return;
    }
    const bool downInside = insideBounds(view, down.locationInWindow);
    struct State {
        bool dragging = false;
    };
    // The tracking closure's captures are const, so the dragging flag lives in shared state that
    // every call sees.
    auto state = std::make_shared<State>();
    // Held weakly, so a view freed mid-press ends tracking instead of being used.
    std::weak_ptr<ui::View> weakView = view.shared_from_this();
    const platform::InputEventMask mask = platform::eventMaskBit(platform::InputEventType::leftMouseDragged) |
                                          platform::eventMaskBit(platform::InputEventType::leftMouseUp);
    window->trackEvents(mask, [weakView, down, downInside, state, handlers](const ui::MouseEvent& e) {
        auto tracked = weakView.lock();
        if (!tracked) {
            return false;
        }
        if (e.type() == platform::InputEventType::leftMouseDragged) {
            if (!state->dragging) {
                const double dx = e.locationInWindow.x - down.locationInWindow.x;
                const double dy = e.locationInWindow.y - down.locationInWindow.y;
                // Example: after a down at (10, 10), a drag to (12, 12) is 2.83 points away and
                // stays a press; one to (12, 13) is 3.61 and starts the drag.
                if (std::hypot(dx, dy) >= kDragThreshold) {
                    state->dragging = true;
                    if (handlers.dragStarted) {
                        handlers.dragStarted(down);
                    }
                }
            }
            if (state->dragging && handlers.dragMoved) {
                handlers.dragMoved(e);
            }
            // Returning true keeps tracking for the next event; returning false ends it.
            return true;
        }
        // Mouse up ends tracking.
        if (state->dragging) {
            if (handlers.dragEnded) {
                handlers.dragEnded();
            }
        } else if (handlers.clicked) {
            handlers.clicked(downInside, insideBounds(*tracked, e.locationInWindow));
        }
        return false;
    });
}

} // namespace quenbry::widget

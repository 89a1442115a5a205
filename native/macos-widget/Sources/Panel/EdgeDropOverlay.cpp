/*
 * Shows a click-through, full-screen panel one window level below a given level, dimming the
 * screen except for two strips cut out at the left and right edges of its visible frame. The first
 * show() creates the panel and its three shape layers. Each show() on a new screen frame
 * recomputes the strip rectangles and records that frame, while a repeat show() on the same frame
 * only redraws for the new active placement. hide() forgets the recorded frame, so the next show()
 * lays everything out again.
 */
#include "Panel/EdgeDropOverlay.h"

#include "Panel/WidgetStyle.h"

#include "quenbry/ui/Path.h"

#include <algorithm>

namespace quenbry::widget {

EdgeDropOverlayController::EdgeDropOverlayController(ui::WindowServer& server, bool hideFromScreenSharing)
    : server_(server), hideFromScreenSharing_(hideFromScreenSharing) {}

EdgeDropOverlayController::~EdgeDropOverlayController() {
    // The panel is created lazily, so there may be nothing to order out.
    if (overlayPanel_) {
        overlayPanel_->orderOut();
    }
}

void EdgeDropOverlayController::show(const std::optional<ui::Screen>& screen, WidgetPlacement active, int belowLevel) {
    // A missing screen returns before anything changes, including the active placement.
    if (!screen) {
        return;
    }
    activePlacement_ = active;
    // Same screen as last time: only the highlight is redrawn, and the level passed in is not
    // reapplied on this path.
    if (shownScreenFrame_ && *shownScreenFrame_ == screen->frame) {
        redraw();
        return;
    }
    if (!overlayPanel_) {
        NonActivatingPanel::Options options;
        options.name = "edge-drop-hint";
        options.ignoresMouseEvents = true;
        options.hideFromScreenSharing = hideFromScreenSharing_;
        overlayPanel_ = NonActivatingPanel::make(server_, screen->frame, options);
        ui::Context& context = server_.context();
        scrim_ = ui::ShapeLayer::make(context);
        leftZone_ = ui::ShapeLayer::make(context);
        rightZone_ = ui::ShapeLayer::make(context);
        // Even-odd filling turns the two strip rectangles appended to the full-screen rectangle
        // into holes in the dimming.
        context.withoutActions([&] { scrim_->setFillRule(ui::FillRule::evenOdd); });
        auto& root = overlayPanel_->contentView()->layer();
        root.addSublayer(scrim_);
        root.addSublayer(leftZone_);
        root.addSublayer(rightZone_);
    }
    // One level below the given level, so the overlay sits beneath the window at that level.
    overlayPanel_->setLevel(belowLevel - 1);
    overlayPanel_->setFrame(screen->frame);
    // Zones in window coordinates.
    const Rect v = screen->visibleFrame.offsetBy(-screen->frame.minX(), -screen->frame.minY());
    // Example: screen frame origin (1440, 0) and visible frame x 1440...2880 give v.minX 0, a left
    // strip at x 0 and a right strip at x 1440 - 76 = 1364.
    const double height = std::max(v.height(), 0.0);
    leftRect_ = {v.minX() + zoneInset, v.minY(), zoneWidth, height};
    rightRect_ = {v.maxX() - zoneInset - zoneWidth, v.minY(), zoneWidth, height};
    // Must be set before redraw(), which dereferences it to size the scrim.
    shownScreenFrame_ = screen->frame;
    redraw();
    overlayPanel_->orderFront();
}

void EdgeDropOverlayController::redraw() {
    // Precondition: shownScreenFrame_ holds a value; show() sets it before every call.
    const Rect whole{0, 0, shownScreenFrame_->width(), shownScreenFrame_->height()};
    server_.context().withoutActions([&] {
        ui::Path scrim = ui::Path::rect(whole);
        scrim.append(ui::Path::rect(leftRect_));
        scrim.append(ui::Path::rect(rightRect_));
        scrim_->setPath(scrim);
        scrim_->setFillColor(ui::Color::black().withAlpha(0.5));
        for (auto placement : {WidgetPlacement::left, WidgetPlacement::right}) {
            ui::ShapeLayer& z = *zone(placement);
            const Rect r = placement == WidgetPlacement::left ? leftRect_ : rightRect_;
            // A strip with no width or height gets no path at all.
            z.setPath(r.width() > 0 && r.height() > 0 ? std::optional<ui::Path>(ui::Path::rect(r)) : std::nullopt);
            if (placement == activePlacement_) {
                z.setFillColor(WidgetStyle::accent().withAlpha(0.18));
                z.setStrokeColor(WidgetStyle::accent());
                z.setLineWidth(2.5);
            } else {
                z.setFillColor(std::nullopt);
                z.setStrokeColor(ui::Color::white(1, 0.35));
                z.setLineWidth(1.5);
            }
        }
    });
}

void EdgeDropOverlayController::hide() {
    // Clearing the frame makes isShowing() false and forces the next show() through the full
    // layout path.
    shownScreenFrame_.reset();
    if (overlayPanel_) {
        overlayPanel_->orderOut();
    }
}

} // namespace quenbry::widget

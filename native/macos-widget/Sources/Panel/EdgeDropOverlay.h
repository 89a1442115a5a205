#pragma once

#include "Bridge/BridgeModels.h"
#include "Panel/NonActivatingPanel.h"

#include "quenbry/ui/Layer.h"

#include <memory>
#include <optional>

namespace quenbry::widget {

// The full-screen hint while the widget is dragged in edge-peek mode: the
// screen dimmed except two 76-point strips at the left and right edges of
// its visible frame; the strip the widget would dock to is tinted with the
// accent and outlined, the other outlined in white.
class EdgeDropOverlayController {
public:
    static constexpr double zoneWidth = 76;
    static constexpr double zoneInset = 0;

    EdgeDropOverlayController(ui::WindowServer& server, bool hideFromScreenSharing);
    ~EdgeDropOverlayController();

    void show(const std::optional<ui::Screen>& screen, WidgetPlacement active, int belowLevel);
    void hide();

    bool isShowing() const { return shownScreenFrame_.has_value(); }
    WidgetPlacement activePlacement() const { return activePlacement_; }
    ui::Window* overlayPanel() const { return overlayPanel_.get(); }
    ui::ShapeLayer* zone(WidgetPlacement placement) const {
        return placement == WidgetPlacement::left ? leftZone_.get() : rightZone_.get();
    }

private:
    void redraw();

    ui::WindowServer& server_;
    bool hideFromScreenSharing_;
    std::shared_ptr<ui::Window> overlayPanel_;
    std::shared_ptr<ui::ShapeLayer> scrim_;
    std::shared_ptr<ui::ShapeLayer> leftZone_;
    std::shared_ptr<ui::ShapeLayer> rightZone_;
    Rect leftRect_;
    Rect rightRect_;
    WidgetPlacement activePlacement_ = WidgetPlacement::right;
    std::optional<Rect> shownScreenFrame_;
};

} // namespace quenbry::widget

/*
 * Holds the widget's shared look: the idle mascot file per mode, the idle surface fill and border,
 * and a ring that draws a 2-wide stroke plus an inner shadow. `applyPillSurface` switches a view
 * between the pro surface, which has a border and no ring, and the ring surface. It reads the
 * process-wide `isProAccent` flag at call time. `IdleSurfaceRing::layout` must run with the view's
 * rect and corner radius before the ring shows anything.
 */
#include "Panel/WidgetStyle.h"

#include "quenbry/ui/Path.h"

#include <algorithm>

namespace quenbry::widget {

// One flag for the whole process. Changing it restyles nothing until `applyPillSurface` runs
// again.
bool WidgetStyle::isProAccent = false;

std::string WidgetStyle::idleMascotFileName(WidgetMode mode) {
    // Only `WidgetMode::pro` gets the pro file; every other mode gets the everyday one.
    return mode == WidgetMode::pro ? "widget-idle-mascot-pro.svg" : "widget-idle-mascot-everyday.svg";
}

void WidgetStyle::applyIdleSurface(ui::View& view) {
    view.layer().setBackgroundColor(idleSurfaceFill());
    view.layer().setBorder(idleSurfaceBorder(), 1);
}

IdleSurfaceRing::IdleSurfaceRing(ui::Context& context)
    : context_(context),
      ringLayer_(ui::ShapeLayer::make(context)),
      innerShadowLayer_(ui::ShapeLayer::make(context)),
      shadowMask_(ui::ShapeLayer::make(context)) {
    // No fill on the ring, so only its stroke shows. The shadow layer's even-odd fill together
    // with its mask yields an inner shadow (see `layout`).
    context.withoutActions([&] {
        ringLayer_->setFillColor(std::nullopt);
        ringLayer_->setStrokeColor(ringColor());
        ringLayer_->setLineWidth(2);
        innerShadowLayer_->setFillRule(ui::FillRule::evenOdd);
        innerShadowLayer_->setFillColor(ui::Color::black());
        innerShadowLayer_->setShadow(ui::Color::black(), 0.22, {0, 0}, 2);
        innerShadowLayer_->setMask(shadowMask_);
    });
}

// The shadow layer is added first, so the ring stroke draws above it.
void IdleSurfaceRing::addTo(ui::Layer& layer) {
    layer.addSublayer(innerShadowLayer_);
    layer.addSublayer(ringLayer_);
}

void IdleSurfaceRing::setVisible(bool visible) {
    context_.withoutActions([&] {
        ringLayer_->setHidden(!visible);
        innerShadowLayer_->setHidden(!visible);
    });
}

// With r = 10, the ring path is inset 3 with radius 7, and the inner shape is inset 4 with radius
// 6. `max` stops the radii going negative when r is below 3 or 4.
void IdleSurfaceRing::layout(const ui::Rect& rect, double r) {
    context_.withoutActions([&] {
        const ui::Rect local{0, 0, rect.width(), rect.height()};
        ringLayer_->setFrame(rect);
        ringLayer_->setPath(ui::Path::roundedRect(local.insetBy(3, 3), std::max(r - 3, 0.0)));
        const ui::Rect inner = local.insetBy(4, 4);
        const ui::Path innerPath = ui::Path::roundedRect(inner, std::max(r - 4, 0.0));
        // A rect 8 larger than the inner shape plus the inner rounded rect fills, under even-odd,
        // only the band around it. That band casts its shadow inward, and the mask shows only the
        // part inside the inner shape.
        ui::Path frame = ui::Path::rect(inner.insetBy(-8, -8));
        frame.append(innerPath);
        innerShadowLayer_->setFrame(rect);
        innerShadowLayer_->setPath(frame);
        shadowMask_->setFrame(local);
        shadowMask_->setPath(innerPath);
    });
}

// The pro accent gets its own fill and a 1-wide border with the ring hidden. Otherwise the ring's
// fill is used, the border is cleared and the ring is shown.
void applyPillSurface(ui::View& view, IdleSurfaceRing& ring) {
    const bool pro = WidgetStyle::isProAccent;
    view.layer().setBackgroundColor(pro ? WidgetStyle::proSurfaceFill() : IdleSurfaceRing::fill());
    if (pro) {
        view.layer().setBorder(WidgetStyle::proSurfaceBorder(), 1);
    } else {
        view.layer().setBorder(ui::Color::clear(), 0);
    }
    ring.setVisible(!pro);
}

} // namespace quenbry::widget

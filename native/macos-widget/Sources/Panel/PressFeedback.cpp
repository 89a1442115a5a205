/*
 * Animates a layer's press scale. The final transform is always written to the model without
 * actions, and the animation starts from what is currently on screen, so an interrupted press
 * continues from where it was. A press eases to `scale` in 0.1 s; a release runs 0.22 s through a
 * slight overshoot.
 */
#include "Panel/PressFeedback.h"

#include "quenbry/ui/Animation.h"

namespace quenbry::widget {

namespace {

ui::AffineTransform scaleAboutCentre(const ui::Layer& layer, double s) {
    // Layer transforms apply about the anchor point; the widget's layers keep
    // the default centre anchor, but a translation compensates any other.
    const auto& m = layer.model();
    const ui::Point anchor = m.anchorPoint;
    // With the anchor at (0, 0) on 40 by 40 bounds, the offset is (20, 20), so the scale still
    // pivots on the centre.
    const ui::Point offset{(0.5 - anchor.x) * m.bounds.width(), (0.5 - anchor.y) * m.bounds.height()};
    return ui::AffineTransform::scaleAbout(offset, s, s);
}

} // namespace

void PressFeedback::apply(bool pressed, ui::Layer* layer, double scale, double restScale) {
    if (layer == nullptr) {
        return;
    }
    const ui::AffineTransform target = scaleAboutCentre(*layer, pressed ? scale : restScale);
    // Read before the old animation is removed, because afterwards the layer would present the
    // model value and the new animation would jump.
    const ui::Value presented = layer->presentationValue("transform");
    layer->removeAnimation("press-scale");
    layer->context().withoutActions([&] { layer->setTransform(target); });
    if (pressed) {
        ui::BasicAnimation a("transform", presented, ui::Value(target), 0.1, ui::TimingFunction::easeOut());
        layer->addAnimation(a, "press-scale");
        return;
    }
    ui::KeyframeAnimation k;
    k.keyPath = "transform";
    // Overshoot example: with restScale 1 the path goes through 1.035 at 55% of the duration, then
    // settles on 1.
    k.values = {presented, ui::Value(scaleAboutCentre(*layer, restScale + 0.035)), ui::Value(target)};
    k.keyTimes = {0, 0.55, 1};
    k.timingFunctions = {ui::TimingFunction::easeOut(), ui::TimingFunction::easeInEaseOut()};
    k.duration = 0.22;
    layer->addAnimation(k, "press-scale");
}

} // namespace quenbry::widget

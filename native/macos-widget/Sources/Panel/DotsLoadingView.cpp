/*
 * Draws three round dots on layers and animates them in a staggered bounce. The constructor
 * creates and sizes the layers, and layout() centres the row in the view. applyBounceAnimations()
 * gives each dot a scale and a colour keyframe animation with shared key times, so each dot in
 * turn swells and takes the accent colour. setDotColors() and didMoveToWindow() rebuild the
 * animations when isAnimating_ is set, and stopAnimating() removes them.
 */
#include "Panel/DotsLoadingView.h"

#include "Panel/WidgetStyle.h"

#include "quenbry/ui/Animation.h"

namespace quenbry::widget {

std::shared_ptr<DotsLoadingView> DotsLoadingView::make(ui::Context& context, const ui::Rect& frame) {
    return ui::makeView<DotsLoadingView>(context, frame);
}

DotsLoadingView::DotsLoadingView(ui::Context& context, const ui::Rect& frame)
    : ui::View(context, frame),
      accentColor_(WidgetStyle::accentLime()),
      baseColor_(ui::Color::srgb(0.9569, 0.9059, 0.8392)) {
    context.withoutActions([&] {
        for (int i = 0; i < 3; ++i) {
            dots_[i] = ui::Layer::make(context);
            // The first dot is 4.8 points across and the others 3.2; a corner radius of half the
            // size makes each one a circle.
            const double d = i == 0 ? 4.8 : 3.2;
            dots_[i]->setBounds({0, 0, d, d});
            dots_[i]->setCornerRadius(d / 2);
            dots_[i]->setBackgroundColor(baseColor_);
            layer().addSublayer(dots_[i]);
        }
    });
    setNeedsLayout();
}

void DotsLoadingView::layout() {
    // The row spans 16 points. In a 40-point-wide view, left is 12 and the centres are 14.4, 20.8
    // and 26.4, so the dots cover 12 to 16.8, 19.2 to 22.4 and 24.8 to 28.
    const double left = (bounds().width() - 16) / 2;
    const double centres[3] = {left + 2.4, left + 8.8, left + 14.4};
    const double midY = bounds().height() / 2;
    context().withoutActions([&] {
        for (int i = 0; i < 3; ++i) {
            dots_[i]->setPosition({centres[i], midY});
        }
    });
}

void DotsLoadingView::applyBounceAnimations() {
    static constexpr double kDelays[3] = {0, 0.15, 0.3};
    for (int i = 0; i < 3; ++i) {
        auto& dot = *dots_[i];
        // Removing both keys first keeps repeated calls from stacking animations.
        dot.removeAnimation("dots-bounce");
        dot.removeAnimation("dots-color");
        const double x = kDelays[i];
        // Key times are fractions of the 0.9-second cycle. The third dot, delayed 0.3, gets 0,
        // 0.333, 0.483, 0.667 and 1, so it grows to 1.4 between 0.3 and 0.435 seconds and is back
        // to 1.0 by 0.6.
        const std::vector<double> keyTimes{0, x / 0.9, (x + 0.135) / 0.9, (x + 0.3) / 0.9, 1};
        const std::vector<ui::TimingFunction> timing{ui::TimingFunction::linear(), ui::TimingFunction::easeOut(),
                                                     ui::TimingFunction::easeIn(), ui::TimingFunction::linear()};
        ui::KeyframeAnimation bounce;
        bounce.keyPath = "transform.scale";
        bounce.values = {1.0, 1.0, 1.4, 1.0, 1.0};
        bounce.keyTimes = keyTimes;
        bounce.timingFunctions = timing;
        bounce.duration = 0.9;
        bounce.repeatCount = ui::kRepeatForever;
        dot.addAnimation(bounce, "dots-bounce");
        // The colour animation copies the bounce timing, so colour and size peak together.
        ui::KeyframeAnimation colour = bounce;
        colour.keyPath = "backgroundColor";
        colour.values = {baseColor_, baseColor_, accentColor_, baseColor_, baseColor_};
        dot.addAnimation(colour, "dots-color");
    }
}

void DotsLoadingView::stopAnimating() {
    isAnimating_ = false;
    for (auto& dot : dots_) {
        dot->removeAnimation("dots-bounce");
        dot->removeAnimation("dots-color");
    }
}

void DotsLoadingView::setDotColors(const ui::Color& primary, const ui::Color& secondary) {
    accentColor_ = primary;
    // Animation values keep the colours they were built with, hence the rebuild below when
    // animating.
    baseColor_ = secondary;
    context().withoutActions([&] {
        for (auto& dot : dots_) {
            dot->setBackgroundColor(baseColor_);
        }
    });
    if (isAnimating_) {
        applyBounceAnimations();
    }
}

void DotsLoadingView::didMoveToWindow() {
    if (isAnimating_ && window() != nullptr) {
        applyBounceAnimations();
    }
}

} // namespace quenbry::widget

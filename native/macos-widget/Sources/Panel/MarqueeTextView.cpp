/*
 * A one-line label that scrolls sideways only when its text is wider than the view. start() writes
 * the text twice, separated by a gap, into one text layer, then repeatedly shifts it left by the
 * width of one text plus gap. That puts the second copy exactly where the first began, so the loop
 * has no visible seam. A gradient mask fades the trailing edge, and layout() resizes the mask to
 * the view.
 */
#include "Panel/MarqueeTextView.h"

#include "quenbry/ui/Animation.h"
#include "quenbry/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace quenbry::widget {

std::shared_ptr<MarqueeTextView> MarqueeTextView::make(ui::Context& context, const ui::Rect& frame) {
    return ui::makeView<MarqueeTextView>(context, frame);
}

MarqueeTextView::MarqueeTextView(ui::Context& context, const ui::Rect& frame)
    : ui::View(context, frame), textLayer_(ui::TextLayer::make(context)), fadeMask_(ui::GradientLayer::make(context)) {
    context.withoutActions([&] {
        textLayer_->setLineBreak(ui::LineBreak::clip, false, 1);
        textLayer_->setAlignment(ui::TextAlignment::left);
        layer().addSublayer(textLayer_);
        layer().setMasksToBounds(true);
        fadeMask_->setStartPoint({0, 0.5});
        fadeMask_->setEndPoint({1, 0.5});
        // Clear, opaque, opaque, clear along x; the stops placed in layout() decide where the
        // fades fall.
        fadeMask_->setColors({ui::Color::clear(), ui::Color::black(), ui::Color::black(), ui::Color::clear()});
        layer().setMask(fadeMask_);
    });
    setNeedsLayout();
}

void MarqueeTextView::layout() {
    const double width = bounds().width();
    // The fade is 8 points as a fraction of the width, capped at 20%; width 200 gives 0.04, so
    // fading starts at x 192, and a width of 1 or less uses 0.2.
    const double a = width <= 1 ? 0.2 : std::min(8 / width, 0.2);
    context().withoutActions([&] {
        fadeMask_->setFrame({0, 0, width, bounds().height()});
        // Only the trailing edge fades.
        fadeMask_->setLocations({0, 0, 1 - a, 1});
    });
}

bool MarqueeTextView::start(const std::string& text, const ui::Font& font, const ui::Color& color, double speed) {
    // The old animation and text are cleared first, so a false return leaves the layer empty.
    textLayer_->removeAnimation("marquee");
    context().withoutActions([&] { textLayer_->setText(""); });
    const auto& metrics = context().fontMetrics();
    const double textWidth = std::ceil(metrics.width(text, font));
    const double width = bounds().width();
    // Returns false when there is no width or the text fits within half a point.
    if (width <= 0 || textWidth <= width + 0.5) {
        return false;
    }
    const std::string gap = "      ";
    const double cycle = std::ceil(metrics.width(text + gap, font));
    const auto line = metrics.lineMetrics(font);
    const double lineHeight = std::ceil(line.ascent + line.descent);
    context().withoutActions([&] {
        textLayer_->setFont(font);
        textLayer_->setForegroundColor(color);
        textLayer_->setText(text + gap + text);
        // The layer is wide enough for both copies and is centred vertically by line height.
        textLayer_->setFrame({0, (bounds().height() - lineHeight) / 2, cycle + textWidth, lineHeight});
    });
    // Duration is one cycle divided by the speed, with the speed held to at least 1 point per
    // second; a 300-point cycle at speed 30 takes 10 s.
    ui::BasicAnimation scroll("transform.translation.x", ui::Value(0.0), ui::Value(-cycle), cycle / std::max(speed, 1.0));
    scroll.repeatCount = ui::kRepeatForever;
    scroll.beginTime = context().mediaTime() + 1.5;
    // The backwards fill holds the zero offset during the 1.5 s delay before scrolling begins.
    scroll.fillMode = ui::FillMode::backwards;
    textLayer_->addAnimation(scroll, "marquee");
    return true;
}

} // namespace quenbry::widget

#pragma once

#include "quenbry/ui/Layer.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/View.h"

namespace quenbry::widget {

// One line of text that scrolls sideways for ever when it does not fit,
// its trailing edge fading out. Never takes mouse hits.
class MarqueeTextView : public ui::View {
public:
    static std::shared_ptr<MarqueeTextView> make(ui::Context& context, const ui::Rect& frame);

    // Shows `text` scrolling at `speed` points a second (after a 1.5 s
    // pause); false, showing nothing, when it fits.
    bool start(const std::string& text, const ui::Font& font, const ui::Color& color, double speed);

    ui::TextLayer& textLayer() const { return *textLayer_; }
    ui::GradientLayer& fadeMask() const { return *fadeMask_; }

    ui::View* hitTest(ui::Point) override { return nullptr; }
    void layout() override;

protected:
    MarqueeTextView(ui::Context& context, const ui::Rect& frame);

private:
    std::shared_ptr<ui::TextLayer> textLayer_;
    std::shared_ptr<ui::GradientLayer> fadeMask_;
};

} // namespace quenbry::widget

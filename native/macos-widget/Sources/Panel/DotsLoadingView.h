#pragma once

#include "quenbry/ui/View.h"

namespace quenbry::widget {

// Three dots in a row that swell and take the accent colour one after the
// other (0.9 s cycle). The owner shows and hides the view.
class DotsLoadingView : public ui::View {
public:
    static std::shared_ptr<DotsLoadingView> make(ui::Context& context, const ui::Rect& frame);

    bool isAnimating() const { return isAnimating_; }
    void setAnimating(bool animating) { isAnimating_ = animating; }
    void applyBounceAnimations();
    void stopAnimating();
    void setDotColors(const ui::Color& primary, const ui::Color& secondary);

    const ui::Color& accentColor() const { return accentColor_; }
    const ui::Color& baseColor() const { return baseColor_; }
    ui::Layer& dot(int index) const { return *dots_[index]; }

    void layout() override;

protected:
    DotsLoadingView(ui::Context& context, const ui::Rect& frame);
    void didMoveToWindow() override;

private:
    std::shared_ptr<ui::Layer> dots_[3];
    bool isAnimating_ = false;
    ui::Color accentColor_;
    ui::Color baseColor_;
};

} // namespace quenbry::widget

#pragma once

#include "Bridge/BridgeModels.h"

#include "quenbry/ui/Color.h"
#include "quenbry/ui/Layer.h"
#include "quenbry/ui/TimingFunction.h"
#include "quenbry/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace quenbry::widget {

// The widget's colours, its timing curve and the two surface looks. The
// accent follows one process-wide flag: the pro look while the widget shows
// the pro mode, the everyday look otherwise.
struct WidgetStyle {
    static ui::Color widgetBackgroundColor() { return ui::Color::calibrated(0.957, 0.953, 0.925); }
    static ui::Color subtleButtonBackground() { return widgetBackgroundColor(); }
    static ui::Color accentBlue() { return ui::Color::calibrated(0.376, 0.561, 0.804); }
    static ui::Color surfaceBase() { return ui::Color::srgb(0.0431, 0.0431, 0.0431, 0.9); }
    static ui::Color accentLime() { return ui::Color::srgb(0.749, 0.8353, 0.4588); }
    static ui::Color surfaceText() { return ui::Color::srgb(0.9569, 0.9373, 0.898); }
    static ui::Color proBubbleGlyphFill() { return surfaceText(); }
    static ui::Color tooltipBorder() { return ui::Color::srgb(0.1647, 0.1647, 0.1647); }
    static ui::Color idlePillFill() { return ui::Color::srgb(0.9569, 0.9569, 0.9569); }
    static ui::Color idlePillBorder() { return ui::Color::srgb(0.8863, 0.8902, 0.8941); }
    static ui::Color neutralSurfaceFill() { return idlePillBorder(); }
    static ui::Color everydayAccent() { return ui::Color::calibrated(0.365, 0.776, 0.765); }
    static ui::Color proAccent() { return ui::Color::calibrated(0.169, 0.169, 0.169); }
    static ui::Color proInnerIconFill() { return ui::Color::srgb(0.9294, 0.8235, 0.4471); }
    static ui::Color everydayInnerIconFill() { return ui::Color::srgb(0.1686, 0.1686, 0.1686); }
    static ui::Color proSurfaceFill() { return everydayInnerIconFill(); }
    static ui::Color everydayLoaderDotFill() { return ui::Color::srgb(0.1255, 0.2039, 0.2706); }
    static ui::Color proSurfaceBorder() { return ui::Color::srgb(0.3216, 0.3216, 0.3216); }
    static ui::Color proMutedStadiumFill() { return proSurfaceBorder(); }
    static ui::Color proToneCardFill() { return proSurfaceBorder(); }
    static ui::Color proMenuBodyFill() { return ui::Color::srgb(0.4, 0.4, 0.4); }
    static ui::Color proMenuHoverFill() { return ui::Color::srgb(0.2824, 0.2824, 0.2824); }
    static ui::Color proToneActiveText() { return ui::Color::srgb(1, 1, 1); }
    static ui::Color proToneInactiveText() { return ui::Color::srgb(0.6588, 0.6784, 0.702); }
    static ui::Color proTrailingDotFill() { return ui::Color::srgb(0.9765, 0.9451, 0.8235); }
    static ui::Color idleWidgetShadowColor() { return ui::Color::calibrated(0.11, 0.141, 0.192, 0.15); }
    static ui::Color idleSurfaceFill() { return ui::Color::srgb(0.9804, 0.9882, 0.9922); }
    static ui::Color idleSurfaceBorder() { return ui::Color::srgb(0.7961, 0.8, 0.8039); }
    static ui::Color cardBorderColor() { return ui::Color::srgb(0.8392, 0.8235, 0.7922); }
    static ui::Color cardBackgroundColor() { return ui::Color::srgb(0.9882, 0.9882, 0.9804); }

    // True while the widget shows the pro mode.
    static bool isProAccent;
    static ui::Color accent() { return isProAccent ? proAccent() : everydayAccent(); }
    static ui::Color innerIconFill() { return isProAccent ? proInnerIconFill() : everydayInnerIconFill(); }

    // The curve of the widget's animations.
    static ui::TimingFunction curve() { return ui::TimingFunction::widget(); }

    // File name of the idle mascot of a mode ("resources/icons/" + name).
    static std::string idleMascotFileName(WidgetMode mode);

    // The light idle chip: fill, border, 1-point border.
    static void applyIdleSurface(ui::View& view);
};

// The ring and inner shadow drawn inside the recording pill (everyday look).
class IdleSurfaceRing {
public:
    explicit IdleSurfaceRing(ui::Context& context);

    static ui::Color fill() { return ui::Color::srgb(0.7882, 0.8392, 0.8549); }
    static ui::Color ringColor() { return ui::Color::srgb(1, 1, 1); }

    const std::shared_ptr<ui::ShapeLayer>& ringLayer() const { return ringLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& innerShadowLayer() const { return innerShadowLayer_; }
    // Adds the inner shadow, then the ring, to `layer`.
    void addTo(ui::Layer& layer);
    void setVisible(bool visible);
    void layout(const ui::Rect& rect, double cornerRadius);

private:
    ui::Context& context_;
    std::shared_ptr<ui::ShapeLayer> ringLayer_;
    std::shared_ptr<ui::ShapeLayer> innerShadowLayer_;
    std::shared_ptr<ui::ShapeLayer> shadowMask_;
};

// The pill look: dark fill and border for pro, the ring's fill with the
// ring showing for everyday.
void applyPillSurface(ui::View& view, IdleSurfaceRing& ring);

} // namespace quenbry::widget

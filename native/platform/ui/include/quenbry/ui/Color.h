#pragma once

#include <string>

namespace quenbry::ui {

// A colour with components from 0 to 1 and straight (not premultiplied)
// alpha. `space` records how the colour was specified: sRGB, or the
// calibrated (generic) RGB space of hand-picked design values. The renderer
// draws both as sRGB; keeping the space lets tests check what code asked for.
struct Color {
    enum class Space { sRGB, calibrated };

    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    Space space = Space::sRGB;

    bool operator==(const Color&) const = default;

    static Color srgb(double r, double g, double b, double a = 1) { return {r, g, b, a, Space::sRGB}; }
    static Color calibrated(double r, double g, double b, double a = 1) { return {r, g, b, a, Space::calibrated}; }
    // Components from 0 to 255, as design tools give them.
    static Color rgb255(int r, int g, int b, double a = 1) { return srgb(r / 255.0, g / 255.0, b / 255.0, a); }
    static Color white(double w, double a = 1) { return srgb(w, w, w, a); }
    static Color clear() { return {}; }
    static Color black() { return srgb(0, 0, 0); }

    Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    bool isClear() const { return alpha <= 0; }
    // "#RRGGBBAA", for logs and test messages.
    std::string hex() const;
};

// Interpolates components in the colour's space (the space of `b`).
Color lerp(const Color& a, const Color& b, double t);

} // namespace quenbry::ui

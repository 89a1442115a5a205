/*
 * Formats a colour as #RRGGBBAA, clamping each channel to 0–1 and rounding to 0–255, and blends
 * two colours channel by channel using the second colour's space.
 */
#include "quenbry/ui/Color.h"

#include "quenbry/ui/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quenbry::ui {

std::string Color::hex() const {
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(red), byte(green), byte(blue), byte(alpha));
    return buffer;
}

Color lerp(const Color& a, const Color& b, double t) {
    return {lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t), lerp(a.alpha, b.alpha, t), b.space};
}

} // namespace quenbry::ui

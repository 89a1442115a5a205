/*
 * Blends two Values for animation. When both hold the same type, numbers, geometry, colours,
 * transforms and paths are lerped. Colour and number lists are lerped element by element when
 * their lengths match. Any other type jumps to `to` once t reaches 1. When the types differ, an
 * empty value and a colour fade through the colour's transparent form; every other pair jumps at t
 * >= 1.
 */
#include "quenbry/ui/Value.h"

namespace quenbry::ui {

namespace {

template <typename T>
std::vector<T> lerpList(const std::vector<T>& a, const std::vector<T>& b, double t) {
    if (a.size() != b.size()) {
        // Lists of different lengths cannot be paired, so they switch whole at the end.
        return t >= 1 ? b : a;
    }
    std::vector<T> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = lerp(a[i], b[i], t);
    }
    return out;
}

} // namespace

Value interpolate(const Value& from, const Value& to, double t) {
    if (t <= 0) {
        return from;
    }
    if (from.index() != to.index()) {
        // A colour appearing or disappearing fades through its clear form.
        if (const Color* c = std::get_if<Color>(&to); c && std::holds_alternative<std::monostate>(from)) {
            // Empty to a colour starts from the same colour at alpha 0. At t = 0.5 this gives the
            // colour at half its own alpha.
            return lerp(c->withAlpha(0), *c, t);
        }
        if (const Color* c = std::get_if<Color>(&from); c && std::holds_alternative<std::monostate>(to)) {
            // At t >= 1 the result is the empty value itself, not a fully clear colour.
            return t >= 1 ? to : Value(lerp(*c, c->withAlpha(0), t));
        }
        return t >= 1 ? to : from;
    }
    return std::visit(
        [&](const auto& a) -> Value {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Point> || std::is_same_v<T, Size> ||
                          std::is_same_v<T, Rect> || std::is_same_v<T, Color> || std::is_same_v<T, AffineTransform> ||
                          std::is_same_v<T, Path>) {
                return lerp(a, b, t);
            } else if constexpr (std::is_same_v<T, std::vector<Color>> || std::is_same_v<T, std::vector<double>>) {
                return lerpList(a, b, t);
            } else {
                return t >= 1 ? to : from;
            }
        },
        from);
}

} // namespace quenbry::ui

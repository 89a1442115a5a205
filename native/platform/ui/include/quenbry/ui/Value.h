#pragma once

#include "quenbry/ui/Color.h"
#include "quenbry/ui/Geometry.h"
#include "quenbry/ui/Image.h"
#include "quenbry/ui/Path.h"
#include "quenbry/ui/Transform.h"

#include <optional>
#include <variant>
#include <vector>

namespace quenbry::ui {

// An animatable property value. The empty alternative stands for "none" (no
// background colour, no shadow path, no contents).
using Value = std::variant<std::monostate, double, bool, Point, Size, Rect, Color, AffineTransform, Path, ImageRef,
                           std::vector<Color>, std::vector<double>>;

// Interpolates two values of the same kind; values that cannot be blended
// (booleans, images, different kinds, "none") switch at the end (t >= 1).
// A "none" colour blends as clear colour of the other's hue.
Value interpolate(const Value& from, const Value& to, double t);

template <typename T>
std::optional<T> valueAs(const Value& v) {
    if (const T* typed = std::get_if<T>(&v)) {
        return *typed;
    }
    return std::nullopt;
}

} // namespace quenbry::ui

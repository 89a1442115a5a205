#pragma once

#include "quenbry/ui/Geometry.h"

namespace quenbry::ui {

// An affine transform of the plane: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform scale(double s) { return scale(s, s); }
    static AffineTransform rotation(double radians);
    // Scales by `s` about the centre of `rect`: the centre stays put. Used on
    // layers whose anchor point is not their centre.
    static AffineTransform scaleAbout(Point centre, double sx, double sy);
    // Horizontal mirror of a box of the given width: x -> width - x.
    static AffineTransform mirrorX(double width) { return {-1, 0, 0, 1, width, 0}; }

    bool isIdentity() const { return *this == AffineTransform{}; }
    // `this` first, then `next`.
    AffineTransform then(const AffineTransform& next) const;
    AffineTransform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    // Uniform scale as the "transform.scale" key reads it (x scale).
    double scaleX() const;
    double scaleY() const;
};

// Component-wise interpolation: exact for scales and translations, which is
// what the toolkit animates.
AffineTransform lerp(const AffineTransform& from, const AffineTransform& to, double t);

} // namespace quenbry::ui

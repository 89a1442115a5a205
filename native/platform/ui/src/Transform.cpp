/*
 * Builds and combines 2D affine transforms held as six numbers a, b, c, d, tx, ty. then()
 * multiplies two transforms so that the receiver applies first and its argument second, and
 * scaleAbout relies on that to chain steps left to right. The file also inverts transforms, maps a
 * rectangle to the bounds of its mapped corners, reads the signed scale of each axis, and
 * interpolates component by component.
 */
#include "quenbry/ui/Transform.h"

#include <cmath>

namespace quenbry::ui {

AffineTransform AffineTransform::rotation(double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::scaleAbout(Point centre, double sx, double sy) {
    // With centre (10, 10) and scale 2, the point (11, 10) goes to (1, 0), then (2, 0), then (12,
    // 10). The centre itself stays fixed.
    return translation(-centre.x, -centre.y).then(scale(sx, sy)).then(translation(centre.x, centre.y));
}

AffineTransform AffineTransform::then(const AffineTransform& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx,
            tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) {
        return *this; // singular: nothing sensible to return, keep it unchanged
    }
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
    // All four corners are mapped, so after a rotation the result is the axis-aligned box around
    // the turned rectangle.
    const Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                              apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The sign comes from a (or d for scaleY), so a mirrored axis reports a negative scale.
double AffineTransform::scaleX() const { return std::copysign(std::hypot(a, b), a); }
double AffineTransform::scaleY() const { return std::copysign(std::hypot(c, d), d); }

AffineTransform lerp(const AffineTransform& f, const AffineTransform& t, double p) {
    return {lerp(f.a, t.a, p), lerp(f.b, t.b, p), lerp(f.c, t.c, p), lerp(f.d, t.d, p), lerp(f.tx, t.tx, p), lerp(f.ty, t.ty, p)};
}

} // namespace quenbry::ui

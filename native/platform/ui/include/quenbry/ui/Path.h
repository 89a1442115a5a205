#pragma once

#include "quenbry/ui/Geometry.h"
#include "quenbry/ui/Transform.h"

#include <vector>

namespace quenbry::ui {

enum class FillRule { nonZero, evenOdd };

// A vector outline: subpaths of lines and cubic curves, closed or open, in
// the coordinates of the layer that draws it.
class Path {
public:
    enum class Op { move, line, curve, close };
    struct Element {
        Op op;
        Point points[3]; // move/line: [0]; curve: control 1, control 2, end
        bool operator==(const Element&) const = default;
    };

    static Path rect(const Rect& r);
    static Path ellipse(const Rect& r);
    // Corners of `radius` (clamped to half the smaller side). Continuous
    // corners blend into the edges over about 1.53 x radius, the way the
    // product's pill and card shapes look; circular ones are quarter circles.
    static Path roundedRect(const Rect& r, double radius, bool continuous = false);

    Path& moveTo(Point p);
    Path& lineTo(Point p);
    Path& curveTo(Point control1, Point control2, Point end);
    // Circular arc about `centre` from `startAngle` to `endAngle` (radians,
    // counter-clockwise positive); starts with a line from the current point,
    // or a move when there is none.
    Path& arc(Point centre, double radius, double startAngle, double endAngle, bool clockwise = false);
    Path& close();
    Path& append(const Path& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // Bounding box of every point, control points included.
    Rect bounds() const;
    // Fill hit test under `rule`, on a flattened outline.
    bool contains(Point p, FillRule rule = FillRule::nonZero) const;
    Path transformed(const AffineTransform& t) const;
    // The outline as polygons (one per subpath), curves split into segments.
    std::vector<std::vector<Point>> flattened(int segmentsPerCurve = 12) const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> elements_;
};

// Point-by-point interpolation of two paths with the same elements; paths of
// different shapes jump to `to` at the end (t >= 1) and keep `from` before.
Path lerp(const Path& from, const Path& to, double t);

} // namespace quenbry::ui

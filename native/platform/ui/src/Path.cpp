/*
 * Stores a path as a list of elements (move, line, cubic curve, close), each with up to three
 * points, built through chainable calls. Factories make rectangles, ellipses and rounded
 * rectangles with either circular arcs or continuous superellipse corners, and arcs are split into
 * cubic pieces of at most a quarter turn. Readers compute control-point bounds, flatten curves
 * into polygons for point hit tests, transform points, and interpolate two paths with the same
 * element sequence.
 */
#include "quenbry/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenbry::ui {

namespace {

// How far a continuous corner reaches along each edge, in radii.
constexpr double kContinuousReach = 1.528;
// Superellipse exponent of a continuous corner at full reach: it passes the
// corner's diagonal where a circular corner of the same radius would.
constexpr double kContinuousExponent = 3.26;
// Number of straight segments each continuous corner is flattened into.
constexpr int kContinuousSegments = 12;

// Adds a corner from (Q - v p) to (Q - u p), where Q is the corner's inner
// centre: a superellipse quadrant with exponent n (2 is a circle).
void addSuperellipseCorner(Path& path, Point q, Point u, Point v, double p, double n) {
    // Starts at i = 1 because theta 0 gives the corner's start point, which the caller's lineTo
    // already reached.
    for (int i = 1; i <= kContinuousSegments; ++i) {
        const double theta = (std::numbers::pi / 2) * i / kContinuousSegments;
        // The exponent is 2/n. With n = 2 these are plain sin and cos and trace a circle; a larger
        // n pushes the curve towards the square corner.
        const double cu = std::pow(std::sin(theta), 2 / n);
        const double cv = std::pow(std::cos(theta), 2 / n);
        path.lineTo({q.x - v.x * p * cv - u.x * p * cu, q.y - v.y * p * cv - u.y * p * cu});
    }
}

} // namespace

Path Path::rect(const Rect& r) {
    Path path;
    path.moveTo({r.minX(), r.minY()}).lineTo({r.maxX(), r.minY()}).lineTo({r.maxX(), r.maxY()}).lineTo({r.minX(), r.maxY()}).close();
    return path;
}

Path Path::ellipse(const Rect& r) {
    // Four quarter curves with the standard circle constant.
    constexpr double k = 0.5522847498307936;
    // Starts at the rightmost point and draws the first quarter towards +y.
    const double rx = r.width() / 2, ry = r.height() / 2, cx = r.midX(), cy = r.midY();
    Path path;
    path.moveTo({cx + rx, cy})
        .curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry})
        .curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy})
        .curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry})
        .curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy})
        .close();
    return path;
}

Path Path::roundedRect(const Rect& input, double radius, bool continuous) {
    const Rect r = input.standardized();
    const double half = std::min(r.width(), r.height()) / 2;
    // The radius is clamped to half the shorter side: a 100×40 rect asked for 30 gets 20, and zero
    // or negative gives a plain rect.
    radius = std::clamp(radius, 0.0, half);
    if (radius <= 0) {
        return rect(r);
    }
    Path path;
    if (!continuous) {
        const double pi = std::numbers::pi;
        path.moveTo({r.minX() + radius, r.minY()});
        path.arc({r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0);
        path.arc({r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2);
        path.arc({r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi);
        path.arc({r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2);
        return path.close();
    }
    // Where the corner cannot reach its full length (a pill), it blends back
    // towards a circle so the ends stay round.
    const double reach = std::min(kContinuousReach * radius, half);
    const double blend = std::clamp((reach / radius - 1) / (kContinuousReach - 1), 0.0, 1.0);
    const double n = 2 + (kContinuousExponent - 2) * blend;
    path.moveTo({r.minX() + reach, r.minY()});
    path.lineTo({r.maxX() - reach, r.minY()});
    // From Q − v·reach = (maxX − reach, minY) to Q − u·reach = (maxX, minY + reach), which bends
    // from the top edge into the right edge. The other corners follow clockwise in the same way.
    addSuperellipseCorner(path, {r.maxX() - reach, r.minY() + reach}, {-1, 0}, {0, 1}, reach, n);
    path.lineTo({r.maxX(), r.maxY() - reach});
    addSuperellipseCorner(path, {r.maxX() - reach, r.maxY() - reach}, {0, -1}, {-1, 0}, reach, n);
    path.lineTo({r.minX() + reach, r.maxY()});
    addSuperellipseCorner(path, {r.minX() + reach, r.maxY() - reach}, {1, 0}, {0, -1}, reach, n);
    path.lineTo({r.minX(), r.minY() + reach});
    addSuperellipseCorner(path, {r.minX() + reach, r.minY() + reach}, {0, 1}, {1, 0}, reach, n);
    return path.close();
}

Path& Path::moveTo(Point p) {
    elements_.push_back({Op::move, {p, {}, {}}});
    return *this;
}

Path& Path::lineTo(Point p) {
    // A line on an empty path starts the path at that point instead.
    if (elements_.empty()) {
        return moveTo(p);
    }
    elements_.push_back({Op::line, {p, {}, {}}});
    return *this;
}

Path& Path::curveTo(Point c1, Point c2, Point end) {
    if (elements_.empty()) {
        // A curve on an empty path first moves to its first control point, so the curve has a
        // start.
        moveTo(c1);
    }
    elements_.push_back({Op::curve, {c1, c2, end}});
    return *this;
}

Path& Path::arc(Point centre, double radius, double start, double end, bool clockwise) {
    double sweep = end - start;
    const double full = 2 * std::numbers::pi;
    // Normalises the sweep so that clockwise is negative. Start 0, end π/2, clockwise becomes π/2
    // − 2π = −3π/2.
    if (clockwise && sweep > 0) {
        sweep -= full * std::ceil(sweep / full);
    } else if (!clockwise && sweep < 0) {
        sweep += full * std::ceil(-sweep / full);
    }
    const Point first{centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
    // A new subpath starts on an empty path or after a close. Otherwise a line joins the current
    // point to the start of the arc.
    if (elements_.empty() || elements_.back().op == Op::close) {
        moveTo(first);
    } else {
        lineTo(first);
    }
    // Pieces of at most a quarter turn. The 1e-9 stops an exact π/2 from rounding up to two
    // pieces. A zero sweep still yields one degenerate piece.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Tangent handle length for one cubic piece of the arc. For a quarter turn this is about
    // 0.5523, the same constant Path::ellipse uses.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = start;
    for (int i = 0; i < pieces; ++i) {
        const double a0 = angle, a1 = angle + step;
        const Point p0{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
        const Point p1{centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1)};
        // Control points lie along the tangents at each end of the piece, scaled by k times the
        // radius.
        curveTo({p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)},
                {p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)}, p1);
        angle = a1;
    }
    return *this;
}

Path& Path::close() {
    // A close on an empty path or right after another close adds nothing.
    if (!elements_.empty() && elements_.back().op != Op::close) {
        elements_.push_back({Op::close, {}});
    }
    return *this;
}

Path& Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    return *this;
}

// The bounds cover control points, not the curve itself, so they can be larger than the drawn
// shape. An empty path gives a zero rect at the origin.
Rect Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : elements_) {
        // Curves carry three points, moves and lines one, and closes none.
        const int count = e.op == Op::curve ? 3 : e.op == Op::close ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            const Point p = e.points[i];
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<std::vector<Point>> Path::flattened(int segmentsPerCurve) const {
    std::vector<std::vector<Point>> polygons;
    Point current{};
    for (const Element& e : elements_) {
        switch (e.op) {
        case Op::move:
            // Each move opens a new polygon.
            polygons.push_back({e.points[0]});
            current = e.points[0];
            break;
        case Op::line:
            polygons.back().push_back(e.points[0]);
            current = e.points[0];
            break;
        case Op::curve:
            // Samples the cubic's Bernstein form at t = i/segmentsPerCurve. t = 0 is skipped
            // because the current point is already in the polygon.
            for (int i = 1; i <= segmentsPerCurve; ++i) {
                const double t = static_cast<double>(i) / segmentsPerCurve, u = 1 - t;
                const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                polygons.back().push_back({w0 * current.x + w1 * e.points[0].x + w2 * e.points[1].x + w3 * e.points[2].x,
                                           w0 * current.y + w1 * e.points[0].y + w2 * e.points[1].y + w3 * e.points[2].y});
            }
            current = e.points[2];
            break;
        case Op::close:
            if (!polygons.empty() && !polygons.back().empty()) {
                // After a close, the pen returns to the polygon's first point. A following line or
                // curve extends the same polygon, and only a move opens a new one.
                current = polygons.back().front();
            }
            break;
        }
    }
    return polygons;
}

bool Path::contains(Point p, FillRule rule) const {
    int winding = 0;
    int crossings = 0;
    for (const auto& polygon : flattened()) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i];
            // Each polygon is treated as closed, joining its last point back to its first, whether
            // or not the path closed it.
            const Point b = polygon[(i + 1) % polygon.size()];
            // The half-open test counts a vertex on the ray exactly once and skips horizontal
            // edges, so the division below never divides by zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                // Only crossings to the right of the point count, which casts the ray towards +x.
                if (x > p.x) {
                    ++crossings;
                    // Upward and downward edges add opposite signs, so nested subpaths drawn in
                    // opposite directions can cancel under the non-zero rule.
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // Even-odd fills where the ray crosses an odd number of edges; non-zero fills where the signed
    // count is not zero.
    return rule == FillRule::evenOdd ? (crossings % 2) == 1 : winding != 0;
}

Path Path::transformed(const AffineTransform& t) const {
    Path out = *this;
    for (Element& e : out.elements_) {
        for (Point& p : e.points) {
            p = t.apply(p);
        }
    }
    return out;
}

Path lerp(const Path& from, const Path& to, double t) {
    const auto& a = from.elements();
    const auto& b = to.elements();
    // Point-by-point interpolation needs the same number of elements with the same ops in the same
    // order.
    bool sameShape = a.size() == b.size();
    for (std::size_t i = 0; sameShape && i < a.size(); ++i) {
        sameShape = a[i].op == b[i].op;
    }
    if (!sameShape) {
        // Shapes that differ cannot be blended, so the result snaps to the target once t reaches 1
        // and otherwise keeps the source.
        return t >= 1 ? to : from;
    }
    Path out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Every element's first slot is interpolated, including the unused one of a close.
        const Point p0 = lerp(a[i].points[0], b[i].points[0], t);
        switch (a[i].op) {
        case Path::Op::move: out.moveTo(p0); break;
        case Path::Op::line: out.lineTo(p0); break;
        case Path::Op::curve:
            out.curveTo(p0, lerp(a[i].points[1], b[i].points[1], t), lerp(a[i].points[2], b[i].points[2], t));
            break;
        case Path::Op::close: out.close(); break;
        }
    }
    return out;
}

} // namespace quenbry::ui

/*
 * Picks a display for a point or a box, falling back to the nearest visible-frame centre when none
 * contains it. Clamps an origin into an area. Places a small window beside a box using a fixed
 * side order. All work in global coordinates on the screen list the caller passes, and keeps no
 * state.
 */
#include "Panel/WidgetScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenbry::widget {

namespace {

// Returns nothing for an empty list. The strict `<` keeps the first screen on ties.
std::optional<ui::Screen> nearestByVisibleCentre(Point point, const std::vector<ui::Screen>& screens) {
    std::optional<ui::Screen> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& s : screens) {
        const double d = std::hypot(s.visibleFrame.midX() - point.x, s.visibleFrame.midY() - point.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

} // namespace

std::optional<ui::Screen> screenContaining(Point point, const std::vector<ui::Screen>& screens) {
    for (const auto& s : screens) {
        // Each screen is tested against both frames before moving on. An earlier screen whose full
        // frame holds the point therefore wins over a later one whose visible frame does.
        if (s.visibleFrame.contains(point) || s.frame.contains(point)) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<ui::Screen> screenForPoint(Point point, const std::vector<ui::Screen>& screens) {
    if (auto s = screenContaining(point, screens)) {
        return s;
    }
    return nearestByVisibleCentre(point, screens);
}

std::optional<ui::Screen> bestScreenForBox(Point origin, Size size, const std::vector<ui::Screen>& screens) {
    // The box's centre decides. For example, origin (100, 200) and size 34 x 48 give centre (117,
    // 224).
    const Point centre{origin.x + size.width / 2, origin.y + size.height / 2};
    for (const auto& s : screens) {
        if (s.visibleFrame.contains(centre)) {
            return s;
        }
    }
    return nearestByVisibleCentre(centre, screens);
}

Point clampOriginInto(Point origin, Size size, const Rect& area) {
    Point p = origin;
    // The max runs first, then the min, so the upper bound wins when the box is wider than the
    // area. With minX 0, maxX 1000 and width 34, x = -5 becomes 0 and x = 990 becomes 966.
    p.x = std::min(std::max(p.x, area.minX()), area.maxX() - size.width);
    p.y = std::min(std::max(p.y, area.minY()), area.maxY() - size.height);
    return p;
}

Rect sidePreferenceFrame(const Rect& box, Size size, double gap, const Rect& visible) {
    // Each candidate is centred on the box's matching side, `gap` away from it: left, right,
    // above, below, in that order.
    const Rect candidates[4] = {
        {box.minX() - gap - size.width, box.midY() - size.height / 2, size.width, size.height}, // left
        {box.maxX() + gap, box.midY() - size.height / 2, size.width, size.height},              // right
        {box.midX() - size.width / 2, box.maxY() + gap, size.width, size.height},               // above
        {box.midX() - size.width / 2, box.minY() - gap - size.height, size.width, size.height}, // below
    };
    // The first candidate lying wholly inside `visible`, edges included, is returned unmoved.
    for (const auto& c : candidates) {
        if (c.minX() >= visible.minX() && c.maxX() <= visible.maxX() && c.minY() >= visible.minY() &&
            c.maxY() <= visible.maxY()) {
            return c;
        }
    }
    // Otherwise every candidate is clamped, and the one whose origin moved the shortest distance
    // wins. The strict `<` keeps the earlier side on ties, and the returned rect is the clamped
    // one.
    Rect best = candidates[0];
    double bestMove = std::numeric_limits<double>::infinity();
    for (const auto& c : candidates) {
        const Point clamped = clampOriginInto(c.origin, c.size, visible);
        const double move = std::hypot(clamped.x - c.minX(), clamped.y - c.minY());
        if (move < bestMove) {
            bestMove = move;
            best = c.withOrigin(clamped);
        }
    }
    return best;
}

} // namespace quenbry::widget

/*
 * Draws named vector icons. A table maps each name to a function that builds a Design: fill paths
 * and stroke paths on a 20-unit grid. systemSymbol looks up the name, scales every path by
 * pointSize / 20, and passes the fills, the strokes and a stroke width scaled the same way to
 * Image::symbol. systemSymbolNames lists the table's keys. The table and the name list are each
 * built once, on first use, as function-local statics.
 */
#include "quenbry/ui/Symbols.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace quenbry::ui {

namespace {

// Symbols are designed on a 20 x 20 grid, y up, strokes 2 units wide.
constexpr double kGrid = 20;
// Stroke width in grid units, scaled along with the paths. A 40-point symbol gets strokes 4 units
// wide.
constexpr double kStroke = 2;

// The first point starts the path and each later one adds a straight segment. `closed` joins the
// last point back to the first. An empty list gives an empty path.
Path polyline(std::initializer_list<Point> points, bool closed = false) {
    Path p;
    bool first = true;
    for (Point pt : points) {
        first ? p.moveTo(pt) : p.lineTo(pt);
        first = false;
    }
    if (closed) {
        p.close();
    }
    return p;
}

Path star() {
    Path p;
    for (int i = 0; i < 10; ++i) {
        // Ten points alternate between the outer radius 8.5 and the inner radius 3.6 around (10,
        // 9.5). They start at pi/2, which is straight up on this y-up grid, and step 36 degrees.
        // For i = 0 the point is (10, 18).
        const double angle = std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 == 0 ? 8.5 : 3.6;
        const Point pt{10 + r * std::cos(angle), 9.5 + r * std::sin(angle)};
        i == 0 ? p.moveTo(pt) : p.lineTo(pt);
    }
    return p.close();
}

// A raised thumb over a palm and a cuff.
std::vector<Path> thumbsUp() {
    Path palm = Path::roundedRect({7, 2.5, 10, 9.5}, 2);
    Path thumb = polyline({{8, 12}, {10, 17.5}, {11.5, 17.5}, {12.5, 16}, {12, 12}}, true);
    Path cuff = Path::roundedRect({2.5, 2.5, 3.5, 9.5}, 1);
    return {palm, thumb, cuff};
}

std::vector<Path> flipped(const std::vector<Path>& paths) {
    std::vector<Path> out;
    // `then` applies the scale first and the translation second, so y becomes 20 - y and the thumb
    // turns upside down inside the same grid. For example, the thumb's top at y 17.5 moves to y
    // 2.5.
    const auto flip = AffineTransform::scale(1, -1).then(AffineTransform::translation(0, kGrid));
    for (const Path& p : paths) {
        out.push_back(p.transformed(flip));
    }
    return out;
}

struct Design {
    std::vector<Path> fills;
    std::vector<Path> strokes;
};

// Each ".fill" entry reuses the outline's paths as fills instead of strokes. Each thumbs-down
// entry is the flipped thumbs-up.
const std::map<std::string, std::function<Design()>>& designs() {
    static const std::map<std::string, std::function<Design()>> table = {
        {"xmark", [] { return Design{{}, {polyline({{5, 5}, {15, 15}}), polyline({{5, 15}, {15, 5}})}}; }},
        {"chevron.down", [] { return Design{{}, {polyline({{4, 13}, {10, 7}, {16, 13}})}}; }},
        {"chevron.left", [] { return Design{{}, {polyline({{13, 4}, {7, 10}, {13, 16}})}}; }},
        {"square.on.square",
         [] {
             return Design{{}, {Path::roundedRect({3, 3, 10, 10}, 2), polyline({{13, 7}, {17, 7}, {17, 17}, {7, 17}, {7, 13}})}};
         }},
        {"hand.thumbsup", [] { return Design{{}, thumbsUp()}; }},
        {"hand.thumbsup.fill", [] { return Design{thumbsUp(), {}}; }},
        {"hand.thumbsdown", [] { return Design{{}, flipped(thumbsUp())}; }},
        {"hand.thumbsdown.fill", [] { return Design{flipped(thumbsUp()), {}}; }},
        {"star", [] { return Design{{}, {star()}}; }},
        {"star.fill", [] { return Design{{star()}, {}}; }},
    };
    return table;
}

} // namespace

ImageRef systemSymbol(const std::string& name, double pointSize) {
    const auto& table = designs();
    const auto it = table.find(name);
    // An unknown name, or a size of zero or less, yields nullptr rather than an empty image.
    if (it == table.end() || pointSize <= 0) {
        return nullptr;
    }
    const Design d = it->second();
    // For a 16-point symbol, k is 0.8: the grid maps to 16 x 16 and the strokes are 1.6 wide.
    const double k = pointSize / kGrid;
    const auto scale = AffineTransform::scale(k);
    std::vector<Path> fills, strokes;
    for (const Path& p : d.fills) {
        fills.push_back(p.transformed(scale));
    }
    for (const Path& p : d.strokes) {
        strokes.push_back(p.transformed(scale));
    }
    return Image::symbol(name, {pointSize, pointSize}, std::move(fills), FillRule::nonZero, std::move(strokes), kStroke * k);
}

const std::vector<std::string>& systemSymbolNames() {
    // The names come out in std::map key order, so they are sorted by bytes, not in the order the
    // table was written.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, design] : designs()) {
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

} // namespace quenbry::ui

/*
 * Checks the value types behind layers against hand-computed results: Rect edges, containment and
 * set operations in y-up coordinates, affine transforms built, composed and inverted, and Color
 * factories and interpolation.
 */
#include "quenbry/ui/Color.h"
#include "quenbry/ui/Geometry.h"
#include "quenbry/ui/Transform.h"

#include <gtest/gtest.h>

namespace quenbry::ui {
namespace {

TEST(Rect, EdgesAndCentreInYUpCoordinates) {
    const Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.minX(), 10);
    // maxX is origin plus width, 10 + 30 = 40. With y growing upward, maxY = 20 + 40 = 60 is the
    // top edge.
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxY(), 60);
    EXPECT_EQ(r.center(), (Point{25, 40}));
    // A negative size describes the same area.
    EXPECT_EQ(Rect(40, 60, -30, -40).standardized(), r);
}

TEST(Rect, ContainmentIntersectionAndUnion) {
    const Rect a(0, 0, 10, 10);
    struct Case {
        Point p;
        bool inside;
    };
    // Containment is half-open: the minimum edges are inside, and the maximum edges (x = 10 or y =
    // 10) are not.
    for (const Case& c : {Case{{0, 0}, true}, Case{{9.99, 9.99}, true}, Case{{10, 5}, false}, Case{{5, 10}, false}, Case{{-0.1, 5}, false}}) {
        EXPECT_EQ(a.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(a.intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5))); // touching edges share no area
    EXPECT_TRUE(a.intersection(Rect(20, 20, 1, 1)).isEmpty());
    // The union spans x from 0 to 25 and y from −5 to 10, so width 25 and height 15. An empty
    // Rect() leaves a unchanged.
    EXPECT_EQ(a.united(Rect(20, -5, 5, 5)), Rect(0, -5, 25, 15));
    EXPECT_EQ(a.united(Rect()), a);
    EXPECT_EQ(a.insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(a.offsetBy(-1, 4), Rect(-1, 4, 10, 10));
    EXPECT_TRUE(a.contains(Rect(1, 1, 9, 9)));
    EXPECT_FALSE(a.contains(Rect(1, 1, 10, 9)));
}

TEST(AffineTransform, ScaleAboutCentreKeepsTheCentre) {
    const Rect r(10, 10, 20, 40);
    const auto t = AffineTransform::scaleAbout(r.center(), 0.5, 0.5);
    EXPECT_EQ(t.apply(r.center()), r.center());
    // Halving about (20, 30) maps x 10→15 and y 10→20, giving a 10×20 rect.
    EXPECT_EQ(t.apply(r), Rect(15, 20, 10, 20));
    EXPECT_DOUBLE_EQ(t.scaleX(), 0.5);
}

TEST(AffineTransform, MirrorComposeAndInvert) {
    const auto mirror = AffineTransform::mirrorX(30);
    EXPECT_EQ(mirror.apply(Point{0, 5}), (Point{30, 5}));
    EXPECT_EQ(mirror.apply(Point{10, 5}), (Point{20, 5}));
    EXPECT_TRUE(mirror.then(mirror).isIdentity());
    // then() applies the left transform first: (1, 1) scales to (2, 3), then shifts by (5, −1) to
    // (7, 2).
    const auto t = AffineTransform::scale(2, 3).then(AffineTransform::translation(5, -1));
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{7, 2}));
    const Point back = t.inverted().apply(Point{7, 2});
    EXPECT_DOUBLE_EQ(back.x, 1);
    EXPECT_DOUBLE_EQ(back.y, 1);
    EXPECT_DOUBLE_EQ(mirror.scaleX(), -1);
}

TEST(Color, FactoriesKeepTheirSpaceAndInterpolate) {
    EXPECT_EQ(Color::rgb255(255, 0, 51).hex(), "#FF0033FF");
    EXPECT_EQ(Color::calibrated(1, 1, 1, 0.5).space, Color::Space::calibrated);
    EXPECT_EQ(Color::white(0.2, 0.4).withAlpha(1), Color::srgb(0.2, 0.2, 0.2, 1));
    // Halfway between transparent black and (1, 0.5, 0, 1), each channel, alpha included, lands at
    // its mean.
    EXPECT_EQ(lerp(Color::srgb(0, 0, 0, 0), Color::srgb(1, 0.5, 0, 1), 0.5), Color::srgb(0.5, 0.25, 0, 0.5));
    EXPECT_TRUE(Color::clear().isClear());
}

} // namespace
} // namespace quenbry::ui

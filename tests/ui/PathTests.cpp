/*
 * Checks path geometry through bounds and point containment. It covers rounded rectangles with
 * circular or continuous corners, radius clamping, fill rules on nested ellipses, and lines and
 * arcs under a translation. It also checks that interpolation blends paths of the same structure
 * but jumps between different ones.
 */
#include "quenbry/ui/Path.h"

#include <gtest/gtest.h>

#include <numbers>

namespace quenbry::ui {
namespace {

TEST(Path, RoundedRectCornersAreOutsideAndEdgesInside) {
    const Rect r(0, 0, 100, 40);
    for (const bool continuous : {false, true}) {
        const Path p = Path::roundedRect(r, 10, continuous);
        EXPECT_EQ(p.bounds().standardized().size, (Size{100, 40})) << continuous;
        EXPECT_FALSE(p.contains({0.5, 0.5})) << continuous;  // cut corner
        EXPECT_FALSE(p.contains({99.5, 39.5})) << continuous;
        EXPECT_TRUE(p.contains({50, 0.5})) << continuous;    // straight edge
        EXPECT_TRUE(p.contains({0.5, 20})) << continuous;
        EXPECT_TRUE(p.contains({50, 20})) << continuous;
    }
    // A continuous corner cuts deeper along the edge than a circular one.
    EXPECT_TRUE(Path::roundedRect(r, 10, false).contains({12, 0.02}));
    EXPECT_FALSE(Path::roundedRect(r, 10, true).contains({12, 0.02}));
}

TEST(Path, RadiusIsClampedToHalfTheSmallerSide) {
    // A radius of 100 on a 44-point-high rectangle is clamped to 22. That makes a pill whose left
    // cap is centred at (22, 22) and leaves (2, 2) outside.
    const Path pill = Path::roundedRect({0, 0, 200, 44}, 100);
    const Rect b = pill.bounds();
    EXPECT_NEAR(b.minX(), 0, 1e-9);
    EXPECT_NEAR(b.maxX(), 200, 1e-9);
    EXPECT_NEAR(b.minY(), 0, 1e-9);
    EXPECT_NEAR(b.maxY(), 44, 1e-9);
    EXPECT_TRUE(pill.contains({22, 22}));
    EXPECT_FALSE(pill.contains({2, 2}));
    EXPECT_EQ(Path::roundedRect({0, 0, 10, 10}, 0), Path::rect({0, 0, 10, 10}));
}

TEST(Path, EvenOddMakesHoles) {
    Path ring = Path::ellipse({0, 0, 20, 20});
    ring.append(Path::ellipse({5, 5, 10, 10}));
    // Both ellipses cover the centre, so it is crossed twice: filled under non-zero winding and a
    // hole under even-odd. The point (2, 10) lies only in the outer ellipse.
    EXPECT_TRUE(ring.contains({10, 10}, FillRule::nonZero));
    EXPECT_FALSE(ring.contains({10, 10}, FillRule::evenOdd));
    EXPECT_TRUE(ring.contains({2, 10}, FillRule::evenOdd));
}

TEST(Path, ArcsLinesAndTransforms) {
    Path p;
    // The quarter arc about (10, 10) with radius 10 runs from angle −π/2, at (10, 0) where the
    // line ended, to angle 0 at (20, 10). That gives maxX 20.
    p.moveTo({0, 0}).lineTo({10, 0}).arc({10, 10}, 10, -std::numbers::pi / 2, 0).lineTo({0, 10}).close();
    const Rect b = p.bounds();
    EXPECT_NEAR(b.maxX(), 20, 1e-9);
    EXPECT_TRUE(p.contains({15, 5}));
    // Translating by (5, 5) moves the bounds, and it moves the tested point (15, 5) to (20, 10).
    const Path moved = p.transformed(AffineTransform::translation(5, 5));
    EXPECT_NEAR(moved.bounds().minX(), 5, 1e-9);
    EXPECT_TRUE(moved.contains({20, 10}));
}

TEST(Path, InterpolatesSameShapesAndSwitchesOthers) {
    const Path a = Path::roundedRect({0, 0, 10, 10}, 2);
    const Path b = Path::roundedRect({0, 0, 20, 10}, 2);
    // Widths 10 and 20 blend to 15 at t = 0.5.
    EXPECT_NEAR(lerp(a, b, 0.5).bounds().width(), 15, 1e-9);
    const Path other = Path::rect({0, 0, 1, 1});
    // A plain rectangle has a different structure, so there is no blend. At 0.5 the start path is
    // still given, and at 1 the end path.
    EXPECT_EQ(lerp(a, other, 0.5), a);
    EXPECT_EQ(lerp(a, other, 1), other);
}

} // namespace
} // namespace quenbry::ui

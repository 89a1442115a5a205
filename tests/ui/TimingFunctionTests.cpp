/*
 * Checks the timing curves' solver against direct evaluation of the cubic Bézier from (0, 0) to
 * (1, 1). It also checks known values, one preset's control points and clamping of inputs outside
 * 0 to 1.
 */
#include "quenbry/ui/TimingFunction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quenbry::ui {
namespace {

// Evaluates the curve's coordinates at parameter u, for checking the solver.
Point curvePoint(const TimingFunction& f, double u) {
    // Bernstein form with fixed endpoints: B(u) = 3v²u·c1 + 3vu²·c2 + u³, where v = 1 − u.
    const double v = 1 - u;
    const Point a = f.control1(), b = f.control2();
    return {3 * v * v * u * a.x + 3 * v * u * u * b.x + u * u * u, 3 * v * v * u * a.y + 3 * v * u * u * b.y + u * u * u};
}

TEST(TimingFunction, SolverMatchesTheCurveEverywhere) {
    const TimingFunction curves[] = {TimingFunction::linear(),  TimingFunction::easeIn(),        TimingFunction::easeOut(),
                                     TimingFunction::easeInEaseOut(), TimingFunction::standard(), TimingFunction::widget(),
                                     TimingFunction(0.16, 1, 0.3, 1),  TimingFunction(0.34, 1, 0.64, 1), TimingFunction(0.23, 1, 0.32, 1)};
    for (const auto& f : curves) {
        EXPECT_EQ(f.valueAt(0), 0);
        EXPECT_EQ(f.valueAt(1), 1);
        // valueAt takes x, so it must invert x(u) to find u before giving y. 99 sample points from
        // u = 0.01 to 0.99 are checked to within 1e-5.
        for (int i = 1; i < 100; ++i) {
            const Point p = curvePoint(f, i / 100.0);
            EXPECT_NEAR(f.valueAt(p.x), p.y, 1e-5) << "curve (" << f.control1().x << ", " << f.control1().y << ") at x " << p.x;
        }
    }
}

TEST(TimingFunction, KnownValues) {
    struct Case {
        TimingFunction f;
        double t;
        double expected;
    };
    const Case cases[] = {
        {TimingFunction::linear(), 0.3, 0.3},
        {TimingFunction::easeInEaseOut(), 0.5, 0.5}, // symmetric
        {TimingFunction::easeIn(), 0.5, 0.3153568},
        {TimingFunction::easeOut(), 0.5, 0.6846432},
        {TimingFunction::widget(), 0.5, 0.9524537},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.f.valueAt(c.t), c.expected, 1e-5) << c.f.control1().x << " at " << c.t;
    }
    EXPECT_EQ(TimingFunction::widget(), TimingFunction(0.22, 0.86, 0.22, 1.0));
    EXPECT_EQ(TimingFunction::easeIn().valueAt(-1), 0); // clamped
    EXPECT_EQ(TimingFunction::easeIn().valueAt(2), 1);
}

} // namespace
} // namespace quenbry::ui

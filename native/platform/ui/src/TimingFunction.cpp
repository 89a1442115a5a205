#include "quenbry/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace quenbry::ui {

namespace {

// One coordinate of the cubic with end points 0 and 1 and controls p1, p2.
double bezier(double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

} // namespace

double TimingFunction::valueAt(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    if (x == 0 || x == 1) {
        return x;
    }
    constexpr double epsilon = 1e-7;
    // Newton's method from the linear guess; the curve's x is monotonic for
    // control x in 0...1, so bisection always finishes the job.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(c1_.x, c2_.x, t) - x;
        if (std::abs(error) < epsilon) {
            return bezier(c1_.y, c2_.y, t);
        }
        const double slope = bezierSlope(c1_.x, c2_.x, t);
        if (std::abs(slope) < 1e-6) {
            break;
        }
        t -= error / slope;
        if (t < 0 || t > 1) {
            break;
        }
    }
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezier(c1_.x, c2_.x, t);
        if (std::abs(value - x) < epsilon) {
            break;
        }
        (value < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(c1_.y, c2_.y, t);
}

} // namespace quenbry::ui

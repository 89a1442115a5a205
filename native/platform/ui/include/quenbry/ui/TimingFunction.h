#pragma once

#include "quenbry/ui/Geometry.h"

namespace quenbry::ui {

// A cubic Bezier timing curve from (0, 0) to (1, 1) with two control points:
// maps the fraction of elapsed time to the fraction of progress.
class TimingFunction {
public:
    constexpr TimingFunction() : TimingFunction(0, 0, 1, 1) {}
    constexpr TimingFunction(double x1, double y1, double x2, double y2) : c1_{x1, y1}, c2_{x2, y2} {}

    static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
    static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The system's default for view animations.
    static constexpr TimingFunction standard() { return {0.25, 0.1, 0.25, 1}; }
    // The widget's own curve: a fast start that settles softly.
    static constexpr TimingFunction widget() { return {0.22, 0.86, 0.22, 1.0}; }

    Point control1() const { return c1_; }
    Point control2() const { return c2_; }
    // Progress at time fraction `t` (clamped to 0...1). Solves the curve's x
    // for t with Newton steps, falling back to bisection, to 1e-7.
    double valueAt(double t) const;

    bool operator==(const TimingFunction&) const = default;

private:
    Point c1_;
    Point c2_;
};

} // namespace quenbry::ui

#include "platform/Animation/CubicBezier.h"

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// One coordinate of the curve with end points 0 and 1: B(t) = ((a t + b) t + c) t.
struct Polynomial {
    double a;
    double b;
    double c;

    explicit Polynomial(double p1, double p2)
        : a(1.0 + 3.0 * p1 - 3.0 * p2)
        , b(3.0 * p2 - 6.0 * p1)
        , c(3.0 * p1)
    {
    }
    double at(double t) const { return ((a * t + b) * t + c) * t; }
    double derivativeAt(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

constexpr double kEpsilon = 1e-7;

} // namespace

double CubicBezier::parameterFor(double x) const
{
    // The x control points are kept in 0...1, so x(t) rises monotonically and
    // has exactly one root; Newton's method finds it fast, bisection is the net.
    const Polynomial px(std::clamp(x1, 0.0, 1.0), std::clamp(x2, 0.0, 1.0));
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = px.at(t) - x;
        if (std::abs(error) < kEpsilon) {
            return t;
        }
        const double slope = px.derivativeAt(t);
        if (std::abs(slope) < 1e-6) {
            break;
        }
        t -= error / slope;
    }
    double low = 0.0;
    double high = 1.0;
    t = x;
    for (int i = 0; i < 60 && low < high; ++i) {
        const double value = px.at(t);
        if (std::abs(value - x) < kEpsilon) {
            return t;
        }
        (x > value ? low : high) = t;
        t = (low + high) / 2.0;
    }
    return t;
}

double CubicBezier::valueAt(double progress) const
{
    const double x = std::clamp(progress, 0.0, 1.0);
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    return Polynomial(y1, y2).at(parameterFor(x));
}

double CubicBezier::slopeAt(double progress) const
{
    const double t = parameterFor(std::clamp(progress, 0.0, 1.0));
    const double dx = Polynomial(std::clamp(x1, 0.0, 1.0), std::clamp(x2, 0.0, 1.0)).derivativeAt(t);
    const double dy = Polynomial(y1, y2).derivativeAt(t);
    if (std::abs(dx) < 1e-9) {
        return 0.0;
    }
    return dy / dx;
}

} // namespace brindo

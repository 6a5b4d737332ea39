#pragma once

namespace brindo {

// A timing curve through (0, 0) and (1, 1) with two control points, as CSS
// and Core Animation define it. x is the share of the duration that has passed,
// y the share of the change that has happened; y may leave 0...1 to overshoot.
struct CubicBezier {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    // The eased share of the change at `progress` (clamped to 0...1).
    double valueAt(double progress) const;
    // dy/dx at `progress`: how fast the change moves per unit of progress.
    double slopeAt(double progress) const;

    bool operator==(const CubicBezier&) const = default;

private:
    // The curve parameter t whose x is `x`.
    double parameterFor(double x) const;
};

} // namespace brindo

/*
 * Checks CubicBezier against its own definition: a Bernstein evaluation gives points on the curve,
 * and valueAt of a point's x must return its y. Named curves are compared with known CSS timing
 * values and an overshooting curve with its peak. slopeAt is compared with a central difference of
 * valueAt.
 */
#include "platform/Animation/Animation.h"
#include "platform/Animation/CubicBezier.h"
#include "platform/Geometry/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace brindo;

namespace {

// The curve in Bernstein form at parameter t, independent of the solver.
Point bernstein(const CubicBezier& c, double t)
{
    // The ends are fixed at (0,0) and (1,1), so the first Bernstein term drops out and the last
    // one is multiplied by 1.
    const double u = 1 - t;
    const double b1 = 3 * u * u * t;
    const double b2 = 3 * u * t * t;
    const double b3 = t * t * t;
    return {b1 * c.x1 + b2 * c.x2 + b3, b1 * c.y1 + b2 * c.y2 + b3};
}

} // namespace

TEST(CubicBezier, valueAtProgressLiesOnTheCurve)
{
    const std::vector<CubicBezier> curves = {
        Animation::kLinear,
        Animation::kEaseIn,
        Animation::kEaseOut,
        Animation::kEaseInOut,
        {0.2, 1.25, 0.4, 1.0},
        {0.2, 1.15, 0.4, 1.0},
        {0.9, -0.3, 0.1, 1.3},
    };
    for (const CubicBezier& curve : curves) {
        for (double t = 0.05; t < 1.0; t += 0.1) {
            const Point p = bernstein(curve, t);
            EXPECT_NEAR(curve.valueAt(p.x), p.y, 1e-5) << curve.x1 << "," << curve.y1 << "," << curve.x2 << "," << curve.y2
                                                        << " at t=" << t;
        }
        EXPECT_EQ(curve.valueAt(0), 0);
        EXPECT_EQ(curve.valueAt(1), 1);
        // Inputs outside 0 to 1 clamp to the ends of the curve.
        EXPECT_EQ(curve.valueAt(-0.5), 0);
        EXPECT_EQ(curve.valueAt(1.5), 1);
    }
}

TEST(CubicBezier, namedCurvesAtKnownTimes)
{
    // Values every browser agrees on for the CSS curves of the same points.
    EXPECT_NEAR((CubicBezier{0.25, 0.1, 0.25, 1.0}).valueAt(0.5), 0.8024, 1e-4);
    EXPECT_NEAR(Animation::kLinear.valueAt(0.3), 0.3, 1e-9);
    EXPECT_NEAR(Animation::kEaseInOut.valueAt(0.5), 0.5, 1e-9);
    EXPECT_NEAR(Animation::kEaseIn.valueAt(0.5), 0.3154, 1e-4);
    // kEaseOut at 0.5 must mirror kEaseIn at 0.5 about 1.
    EXPECT_NEAR(Animation::kEaseOut.valueAt(0.5), 1 - Animation::kEaseIn.valueAt(0.5), 1e-6);
}

TEST(CubicBezier, overshootingCurveRisesAboveOneAndSettlesBack)
{
    const CubicBezier flight{0.2, 1.25, 0.4, 1.0};
    double highest = 0;
    for (double x = 0; x <= 1.0; x += 0.01) {
        highest = std::max(highest, flight.valueAt(x));
    }
    // The control y of 1.25 carries the value above 1 before it comes back to 1 at the end.
    EXPECT_GT(highest, 1.02);
    EXPECT_NEAR(flight.valueAt(0.999), 1.0, 1e-3);
}

TEST(CubicBezier, slopeMatchesTheChangeOfValue)
{
    const CubicBezier curve = Animation::kEaseInOut;
    for (double x = 0.1; x < 1.0; x += 0.2) {
        const double h = 1e-5;
        // A central difference with h = 1e-5, accurate well within the 1e-3 tolerance.
        const double numeric = (curve.valueAt(x + h) - curve.valueAt(x - h)) / (2 * h);
        EXPECT_NEAR(curve.slopeAt(x), numeric, 1e-3) << x;
    }
}

/*
 * Turns a response and a damping fraction into angular frequency ω = 2π/response and ratio ζ.
 * evolve() then gives displacement and velocity after a time in closed form, choosing the
 * underdamped, critically damped or overdamped solution by ζ.
 */
#include "platform/Animation/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brindo {

double Spring::stiffness() const
{
    // A response of 0.5 s gives ω = 4π ≈ 12.57 and a stiffness of about 158.
    const double omega = 2.0 * std::numbers::pi / response;
    return omega * omega;
}

double Spring::damping() const
{
    // 2ζω written out: 2ζ · 2π/response.
    return 4.0 * std::numbers::pi * dampingFraction / response;
}

Spring::State Spring::evolve(State start, double seconds) const
{
    // A response that is not positive, NaN included, has no frequency; an empty State is returned
    // rather than dividing by it.
    if (!(response > 0)) {
        return {};
    }
    const double t = std::max(0.0, seconds);
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = std::max(0.0, dampingFraction);
    const double x0 = start.displacement;
    const double v0 = start.velocity;

    // Closed forms of x'' + 2ζω x' + ω² x = 0, so values do not depend on how
    // often the driver happens to tick.
    constexpr double kCriticalBand = 1e-6;
    // ζ within 1e-6 of 1 takes the critical form, since wd near 0 would blow up b.
    if (zeta < 1.0 - kCriticalBand) {
        const double wd = omega * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        const double a = x0;
        const double b = (v0 + zeta * omega * x0) / wd;
        const double c = std::cos(wd * t);
        const double s = std::sin(wd * t);
        const double x = decay * (a * c + b * s);
        const double v = decay * ((b * wd - zeta * omega * a) * c - (a * wd + zeta * omega * b) * s);
        return {x, v};
    }
    if (zeta <= 1.0 + kCriticalBand) {
        const double decay = std::exp(-omega * t);
        const double b = v0 + omega * x0;
        const double x = decay * (x0 + b * t);
        const double v = decay * (b - omega * (x0 + b * t));
        return {x, v};
    }
    const double root = omega * std::sqrt(zeta * zeta - 1.0);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    // Solves x0 = c1 + c2 and v0 = c1 r1 + c2 r2 for the two coefficients.
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    const double e1 = std::exp(r1 * t);
    const double e2 = std::exp(r2 * t);
    return {c1 * e1 + c2 * e2, c1 * r1 * e1 + c2 * r2 * e2};
}

} // namespace brindo

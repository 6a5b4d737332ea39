/*
 * Checks Spring's closed-form motion against a fine numerical integration of the same damped
 * oscillator, for damping fractions below, at and above 1. It also checks how stiffness and
 * damping follow from response and fraction.
 */
#include "platform/Animation/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace brindo;

namespace {

// x'' = -k x - c x', integrated with small RK4 steps.
Spring::State integrate(const Spring& spring, Spring::State s, double seconds)
{
    const double k = spring.stiffness();
    const double c = spring.damping();
    // 20000 fourth-order Runge-Kutta steps make the numeric path far finer than the tolerances it
    // is compared with.
    const int steps = 20000;
    const double h = seconds / steps;
    auto accel = [&](double x, double v) { return -k * x - c * v; };
    for (int i = 0; i < steps; ++i) {
        const double x = s.displacement;
        const double v = s.velocity;
        const double k1x = v, k1v = accel(x, v);
        const double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
        s.displacement = x + h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        s.velocity = v + h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return s;
}

} // namespace

TEST(Spring, stiffnessAndDampingFollowResponseAndFraction)
{
    const Spring spring{0.5, 0.8};
    // Stiffness is (2π / response)²: for 0.5 s, (4π)² ≈ 157.9. Damping is 4π · fraction /
    // response: 4π · 0.8 / 0.5 ≈ 20.1.
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * std::numbers::pi / 0.5, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * std::numbers::pi * 0.8 / 0.5, 1e-9);
}

TEST(Spring, closedFormMatchesIntegrationForEveryDampingRegime)
{
    struct Case {
        double response;
        double fraction;
        Spring::State start;
    };
    const Case cases[] = {
        {0.5, 0.3, {-100, 0}},   // bouncy
        {0.35, 0.85, {40, -200}}, // under-damped with a push
        {0.4, 1.0, {-60, 300}},  // critical
        {0.6, 1.6, {25, 0}},     // over-damped
    };
    for (const Case& c : cases) {
        const Spring spring{c.response, c.fraction};
        for (double t : {0.05, 0.2, 0.5}) {
            const auto exact = spring.evolve(c.start, t);
            const auto numeric = integrate(spring, c.start, t);
            EXPECT_NEAR(exact.displacement, numeric.displacement, 1e-6) << c.fraction << " at " << t;
            // Velocities run into the hundreds, so their tolerance is looser than that for
            // displacement.
            EXPECT_NEAR(exact.velocity, numeric.velocity, 1e-4) << c.fraction << " at " << t;
        }
    }
}

#pragma once

namespace brindo {

// A damped spring of unit mass given the way designers tune it: `response` is
// the period in seconds of the undamped oscillation, `dampingFraction` is 1
// for critical damping, below 1 for a bounce, above 1 for a slow creep.
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;

    // Where the spring is after some time: its distance from the rest point and
    // its velocity (units per second).
    struct State {
        double displacement = 0;
        double velocity = 0;
        bool operator==(const State&) const = default;
    };

    // (2π / response)²
    double stiffness() const;
    // 4π · dampingFraction / response
    double damping() const;

    // The exact solution after `seconds`, starting from `start`.
    State evolve(State start, double seconds) const;

    bool operator==(const Spring&) const = default;
};

} // namespace brindo

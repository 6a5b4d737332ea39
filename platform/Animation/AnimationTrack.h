#pragma once

#include "platform/Animation/Animation.h"

#include <array>
#include <functional>

namespace brindo {

// A drawable value as a few doubles: a rectangle's four edges, a colour's
// channels, one opacity. Unused components stay 0.
using AnimationVector = std::array<double, 4>;

// The untyped half of a presented value: where it is, where it heads and on
// which curve. Animated<T> wraps it; the driver moves it at each frame.
class AnimationTrack {
public:
    // A spring counts as settled once every component is this close to its
    // target and this slow (units, units per second); it then snaps.
    static constexpr double kRestDisplacement = 1e-3;
    static constexpr double kRestVelocity = 1e-2;

    AnimationTrack(int dimension, const AnimationVector& initial);

    int dimension() const { return dimension_; }
    const AnimationVector& target() const { return to_; }
    const AnimationVector& presented() const { return presented_; }
    bool isAnimating() const { return moving_; }

    // Stops any motion and shows `target` at once.
    void jump(const AnimationVector& target);
    // Heads for `target` from wherever the value is at `startTime`; a spring
    // keeps the velocity the value had then.
    void animate(const AnimationVector& target, const Animation& animation, double startTime);
    // Moves the presented value to the time `now`; returns whether it still moves.
    bool advance(double now);
    // Stops for good: no more motion, no more onChange calls.
    void detach();

    // Called after every change of the presented value.
    std::function<void()> onChange = [] {};

private:
    // Value and velocity of the current motion at `time`; returns true once
    // the motion has reached its end.
    bool sample(double time, AnimationVector& value, AnimationVector& velocity) const;
    void setPresented(const AnimationVector& value);

    int dimension_;
    AnimationVector from_{};
    AnimationVector to_{};
    AnimationVector startVelocity_{};
    AnimationVector presented_{};
    Animation animation_ = Animation::linear(0);
    double startTime_ = 0;
    bool moving_ = false;
};

} // namespace brindo

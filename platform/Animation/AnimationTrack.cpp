/*
 * Moves one presented vector from from_ to to_ along an Animation. animate() starts a motion from
 * wherever the value stands at its start time, the driver calls advance() each frame to sample it,
 * and a finished motion snaps to its target. jump() and detach() stop motion. Every change of the
 * presented value passes through setPresented(), which calls onChange only when the vector
 * differs.
 */
#include "platform/Animation/AnimationTrack.h"

#include <algorithm>
#include <cmath>

namespace brindo {

AnimationTrack::AnimationTrack(int dimension, const AnimationVector& initial)
    : dimension_(std::clamp(dimension, 1, static_cast<int>(AnimationVector().size())))
    , from_(initial)
    , to_(initial)
    , presented_(initial)
{
}

void AnimationTrack::jump(const AnimationVector& target)
{
    moving_ = false;
    from_ = target;
    to_ = target;
    startVelocity_ = {};
    setPresented(target);
}

void AnimationTrack::animate(const AnimationVector& target, const Animation& animation, double startTime)
{
    AnimationVector value = presented_;
    AnimationVector velocity{};
    // Retargeting mid-motion starts from the sampled value and velocity, so a spring keeps its
    // momentum; a track at rest starts from presented_ with no velocity.
    if (moving_) {
        sample(startTime, value, velocity);
    }
    from_ = value;
    to_ = target;
    startVelocity_ = velocity;
    animation_ = animation;
    startTime_ = startTime;
    moving_ = true;
    setPresented(value);
}

bool AnimationTrack::advance(double now)
{
    if (!moving_) {
        return false;
    }
    AnimationVector value{};
    AnimationVector velocity{};
    const bool finished = sample(now, value, velocity);
    if (finished) {
        moving_ = false;
        // The exact target, not the sample, which for a spring may still sit within the rest
        // tolerance of it.
        value = to_;
    }
    setPresented(value);
    return moving_;
}

void AnimationTrack::detach()
{
    moving_ = false;
    onChange = [] {};
}

bool AnimationTrack::sample(double time, AnimationVector& value, AnimationVector& velocity) const
{
    // Negative while the delay runs; the value then stays at from_.
    const double elapsed = time - startTime_ - animation_.delaySeconds();
    value = from_;
    velocity = {};
    if (animation_.kind() == Animation::Kind::spring) {
        const Spring& spring = animation_.springParameters();
        if (!(spring.response > 0)) {
            value = to_;
            return true;
        }
        if (elapsed <= 0) {
            velocity = startVelocity_;
            return false;
        }
        bool settled = true;
        for (int i = 0; i < dimension_; ++i) {
            // The spring works in displacement from the target: moving from 10 to 0 starts at
            // displacement 10.
            const auto state = spring.evolve({from_[i] - to_[i], startVelocity_[i]}, elapsed);
            value[i] = to_[i] + state.displacement;
            velocity[i] = state.velocity;
            settled = settled && std::abs(state.displacement) < kRestDisplacement
                && std::abs(state.velocity) < kRestVelocity;
        }
        return settled;
    }
    const double duration = animation_.duration();
    if (elapsed >= duration) {
        value = to_;
        return true;
    }
    if (elapsed <= 0) {
        return false;
    }
    const double progress = elapsed / duration;
    const double eased = animation_.curve().valueAt(progress);
    // Dividing by the duration turns change per unit of progress into change per second: linear
    // over 0.5 s from 0 to 100 gives slope 2, velocity 200.
    const double slope = animation_.curve().slopeAt(progress) / duration;
    for (int i = 0; i < dimension_; ++i) {
        const double change = to_[i] - from_[i];
        value[i] = from_[i] + change * eased;
        velocity[i] = change * slope;
    }
    return false;
}

void AnimationTrack::setPresented(const AnimationVector& value)
{
    if (value == presented_) {
        return;
    }
    presented_ = value;
    onChange();
}

} // namespace brindo

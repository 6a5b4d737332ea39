/*
 * Builds Animation values: each named curve forwards to timingCurve(), which clamps a negative
 * duration to 0, and spring() clamps both its parameters at 0. delay() and ignoringReduceMotion()
 * change a copy and leave the receiver as it was, so one base animation can be varied several
 * ways.
 */
#include "platform/Animation/Animation.h"

#include <algorithm>

namespace brindo {

Animation Animation::linear(double duration)
{
    return timingCurve(kLinear, duration);
}

Animation Animation::easeIn(double duration)
{
    return timingCurve(kEaseIn, duration);
}

Animation Animation::easeOut(double duration)
{
    return timingCurve(kEaseOut, duration);
}

Animation Animation::easeInOut(double duration)
{
    return timingCurve(kEaseInOut, duration);
}

Animation Animation::standard(double duration)
{
    return timingCurve(kDefaultCurve, duration);
}

Animation Animation::timingCurve(double x1, double y1, double x2, double y2, double duration)
{
    return timingCurve(CubicBezier{x1, y1, x2, y2}, duration);
}

Animation Animation::timingCurve(CubicBezier curve, double duration)
{
    Animation a;
    a.kind_ = Kind::timingCurve;
    a.curve_ = curve;
    // A negative duration becomes 0, so the motion lasts no time once any delay has passed.
    a.duration_ = std::max(0.0, duration);
    return a;
}

Animation Animation::spring(double response, double dampingFraction)
{
    Animation a;
    a.kind_ = Kind::spring;
    // A response of 0 makes AnimationTrack::sample put the value straight at its target.
    a.spring_ = Spring{std::max(0.0, response), std::max(0.0, dampingFraction)};
    return a;
}

Animation Animation::delay(double seconds) const
{
    Animation a = *this;
    a.delay_ = std::max(0.0, seconds);
    return a;
}

Animation Animation::ignoringReduceMotion() const
{
    Animation a = *this;
    a.honoursReduceMotion_ = false;
    return a;
}

} // namespace brindo

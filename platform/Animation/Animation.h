#pragma once

#include "platform/Animation/CubicBezier.h"
#include "platform/Animation/Spring.h"

namespace brindo {

// How a change moves from its old value to its new one: along a timing curve
// over a duration, or on a spring; either may start after a delay.
class Animation {
public:
    enum class Kind { timingCurve, spring };

    // The curves of Core Animation's named timing functions.
    static constexpr CubicBezier kLinear{0.0, 0.0, 1.0, 1.0};
    static constexpr CubicBezier kEaseIn{0.42, 0.0, 1.0, 1.0};
    static constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};
    static constexpr CubicBezier kEaseInOut{0.42, 0.0, 0.58, 1.0};
    // The window server's default: a gentle ease in and a long ease out. The
    // panels' short fades that ask for no particular curve take it.
    static constexpr CubicBezier kDefaultCurve{0.25, 0.1, 0.25, 1.0};
    static constexpr double kDefaultDuration = 0.35;

    static Animation linear(double duration = kDefaultDuration);
    static Animation easeIn(double duration = kDefaultDuration);
    static Animation easeOut(double duration = kDefaultDuration);
    static Animation easeInOut(double duration = kDefaultDuration);
    // Along kDefaultCurve.
    static Animation standard(double duration = kDefaultDuration);
    static Animation timingCurve(double x1, double y1, double x2, double y2, double duration = kDefaultDuration);
    static Animation timingCurve(CubicBezier curve, double duration = kDefaultDuration);
    static Animation spring(double response = 0.55, double dampingFraction = 0.825);

    // The same animation, started `seconds` later.
    Animation delay(double seconds) const;
    // The same animation, run even while the desktop asks to reduce motion
    // (short fades that carry meaning).
    Animation ignoringReduceMotion() const;

    Kind kind() const { return kind_; }
    const CubicBezier& curve() const { return curve_; }
    // Seconds of the curve; for a spring, its response.
    double duration() const { return kind_ == Kind::spring ? spring_.response : duration_; }
    const Spring& springParameters() const { return spring_; }
    double delaySeconds() const { return delay_; }
    bool honoursReduceMotion() const { return honoursReduceMotion_; }

    // When the change counts as done: delay + duration, or delay + response for
    // a spring (whose tail may still be settling then).
    double logicalDuration() const { return delay_ + duration(); }

    bool operator==(const Animation&) const = default;

private:
    Animation() = default;

    Kind kind_ = Kind::timingCurve;
    CubicBezier curve_ = kLinear;
    double duration_ = kDefaultDuration;
    Spring spring_;
    double delay_ = 0;
    bool honoursReduceMotion_ = true;
};

} // namespace brindo

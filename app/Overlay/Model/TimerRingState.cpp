/*
 * Computes a ring's seconds left, from its end time while running or the paused value, and its arc
 * share clamped to 0 to 1.
 */
#include "app/Overlay/Model/TimerRingState.h"

#include <algorithm>

namespace brindo {

double TimerRingState::secondsLeft(const QDateTime& now) const
{
    if (endsAt) {
        return static_cast<double>(now.msecsTo(*endsAt)) / 1000.0;
    }
    return pausedSecondsLeft;
}

double TimerRingState::fractionLeft(const QDateTime& now) const
{
    // The negated comparison also sends NaN to 0.
    if (!(totalSeconds > 0)) {
        return 0;
    }
    const double fraction = secondsLeft(now) / totalSeconds;
    if (!(fraction > 0)) {
        return 0;
    }
    return std::min(1.0, fraction);
}

} // namespace brindo

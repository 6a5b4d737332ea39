#pragma once

#include <QDateTime>

#include <optional>

namespace brindo {

// A focus timer at one moment, as the ring shows it.
struct TimerRingState {
    // The whole length of the timer.
    double totalSeconds = 0;
    // When the time left reaches zero while the timer runs; none while paused.
    std::optional<QDateTime> endsAt;
    // The time left while paused; may be 0 or negative.
    double pausedSecondsLeft = 0;

    bool operator==(const TimerRingState&) const = default;

    bool isRunning() const { return endsAt.has_value(); }
    // Seconds left at `now`: negative once a running timer's end has passed.
    double secondsLeft(const QDateTime& now) const;
    // The share of the circle the arc covers at `now`, 0 to 1; 0 for a timer
    // without length.
    double fractionLeft(const QDateTime& now) const;
};

} // namespace brindo

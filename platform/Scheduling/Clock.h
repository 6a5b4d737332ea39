#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace brindo {

// Where time comes from. Wall time is UTC with millisecond precision; the
// monotonic clock keeps running through suspend (for durations and delays).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual double monotonicSeconds() const = 0;
};

// The real clock: the system's UTC time and CLOCK_BOOTTIME.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    double monotonicSeconds() const override;
};

} // namespace brindo

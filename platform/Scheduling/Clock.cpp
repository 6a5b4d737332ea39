/*
 * Reads the system's UTC wall time and CLOCK_BOOTTIME, which keeps counting while the machine is
 * suspended.
 */
#include "platform/Scheduling/Clock.h"

#include <ctime>

namespace brindo {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

double SystemClock::monotonicSeconds() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace brindo

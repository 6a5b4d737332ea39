#pragma once
// The CPU time a process has used so far, all its threads together (those
// that have ended included), read from outside it through its CPU-time clock.
#include <sys/types.h>

#include <ctime>

namespace footprint {

// Milliseconds of CPU time, or a negative number when the process cannot be read.
inline double cpuMilliseconds(pid_t pid)
{
    clockid_t clock = 0;
    timespec used {};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) {
        return -1;
    }
    return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

} // namespace footprint

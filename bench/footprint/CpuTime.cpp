// Prints the CPU time a running process has used so far, in milliseconds,
// all its threads together. The footprint runner reads it before and after
// the at-rest window.
// Usage: footprint_cpu_time PID
#include "CpuClock.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: footprint_cpu_time PID\n", stderr);
        return 2;
    }
    const double used = footprint::cpuMilliseconds(static_cast<pid_t>(std::atol(argv[1])));
    if (used < 0) {
        std::perror("footprint_cpu_time");
        return 1;
    }
    std::printf("%.3f\n", used);
    return 0;
}

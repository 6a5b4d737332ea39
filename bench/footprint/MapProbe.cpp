// Starts a program and reports how long it takes until a window of its class
// is viewable at the top edge of the screen, and how much CPU time the program
// has used by then. The program is left running: the footprint runner goes on
// to measure it.
// Usage: footprint_map_probe [--timeout SECONDS] [--log FILE] CLASS PROGRAM [ARGS...]
// Prints "PID MILLISECONDS CPU_MILLISECONDS" on success.
#include "CharacterWindow.h"
#include "CpuClock.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(2);

int usage()
{
    std::fputs("usage: footprint_map_probe [--timeout SECONDS] [--log FILE] CLASS PROGRAM [ARGS...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    double timeoutSeconds = 30;
    const char* logFile = "/dev/null";
    int at = 1;
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        if (std::strcmp(argv[at], "--timeout") == 0) {
            timeoutSeconds = std::atof(argv[at + 1]);
        } else if (std::strcmp(argv[at], "--log") == 0) {
            logFile = argv[at + 1];
        } else {
            return usage();
        }
    }
    if (argc - at < 2) {
        return usage();
    }
    const std::string wanted = argv[at];
    char** program = argv + at + 1;

    // Connected before the clock starts: our own connection is not the program's cost.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("footprint_map_probe: cannot connect to the X display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        const int log = open(logFile, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        execvp(program[0], program);
        std::perror("exec");
        _exit(127);
    }

    const auto deadline = started + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (footprint::findCharacterWindow(connection, root, root, wanted) != XCB_NONE) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            const double cpu = footprint::cpuMilliseconds(child);
            std::printf("%d %.1f %.1f\n", static_cast<int>(child),
                std::chrono::duration<double, std::milli>(elapsed).count(), cpu);
            xcb_disconnect(connection);
            return 0;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "footprint_map_probe: %s ended before its window showed\n", program[0]);
            return 1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    std::fprintf(stderr, "footprint_map_probe: no %s window at the top edge\n", wanted.c_str());
    kill(child, SIGKILL);
    xcb_disconnect(connection);
    return 1;
}

// Starts a program and reports how long it takes until a window of its class
// is viewable at the top edge of the screen. The program is left running: the
// footprint runner goes on to measure it.
// Usage: footprint_map_probe [--timeout SECONDS] [--log FILE] CLASS PROGRAM [ARGS...]
// Prints "PID MILLISECONDS" on success.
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

// The character's window: flush with the top edge and about a menu bar high.
constexpr int kMinHeight = 20;
constexpr int kMaxHeight = 60;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

bool classMatches(xcb_connection_t* connection, xcb_window_t window, const std::string& wanted)
{
    auto property = reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) <= 0) {
        return false;
    }
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
    const char* data = static_cast<const char*>(xcb_get_property_value(property.get()));
    const int length = xcb_get_property_value_length(property.get());
    for (int at = 0; at < length;) {
        const std::string part(data + at, strnlen(data + at, static_cast<size_t>(length - at)));
        if (strcasecmp(part.c_str(), wanted.c_str()) == 0) {
            return true;
        }
        at += static_cast<int>(part.size()) + 1;
    }
    return false;
}

bool isCharacterWindow(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    auto attributes = reply(xcb_get_window_attributes_reply(connection,
        xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    auto geometry = reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    auto position = reply(xcb_translate_coordinates_reply(connection,
        xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    return geometry && position && position->dst_y == 0 && geometry->height >= kMinHeight &&
           geometry->height <= kMaxHeight;
}

bool findWindow(xcb_connection_t* connection, xcb_window_t root, xcb_window_t parent, const std::string& wanted)
{
    auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int index = 0; index < count; ++index) {
        if (classMatches(connection, children[index], wanted) &&
            isCharacterWindow(connection, root, children[index])) {
            return true;
        }
        if (findWindow(connection, root, children[index], wanted)) {
            return true;
        }
    }
    return false;
}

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
        if (findWindow(connection, root, root, wanted)) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            std::printf("%d %.1f\n", static_cast<int>(child),
                std::chrono::duration<double, std::milli>(elapsed).count());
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

// Counts what a program draws into its character's window, from outside it:
// the X server's damage reports, one per drawing request, over a window of
// time. A repaint Qt flushes is one request per rectangle, so rectangles of a
// given size count the repaints of the widget of that size.
// Usage: footprint_repaint_counter CLASS SECONDS WIDTH HEIGHT
// Prints "TOTAL SIZED": every damage report, and those WIDTH x HEIGHT; the
// sizes seen go to stderr.
#include "CharacterWindow.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: footprint_repaint_counter CLASS SECONDS WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const std::string wanted = argv[1];
    const double seconds = std::atof(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("footprint_repaint_counter: cannot connect to the X display\n", stderr);
        return 1;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!extension || !extension->present) {
        std::fputs("footprint_repaint_counter: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    auto version = footprint::reply(xcb_damage_query_version_reply(connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = footprint::findCharacterWindow(connection, root, root, wanted);
    if (window == XCB_NONE) {
        std::fprintf(stderr, "footprint_repaint_counter: no %s window at the top edge\n", wanted.c_str());
        return 1;
    }
    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // The server reports the whole visible window as damaged when the damage
    // object is made; that is no drawing of the program's. A round trip brings
    // that report in, and it is dropped.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
        std::free(event);
    }

    long total = 0;
    long sized = 0;
    std::map<std::pair<int, int>, long> sizes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        poll(&watched, 1, static_cast<int>(left.count()));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == extension->first_event + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                ++total;
                ++sizes[{notify->area.width, notify->area.height}];
                if (notify->area.width == width && notify->area.height == height) {
                    ++sized;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            break;
        }
    }
    for (const auto& [size, count] : sizes) {
        std::fprintf(stderr, "%dx%d: %ld\n", size.first, size.second, count);
    }
    std::printf("%ld %ld\n", total, sized);
    xcb_disconnect(connection);
    return 0;
}

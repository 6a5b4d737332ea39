#pragma once
// Finds the character's window of a program on the X display: a viewable
// window of the given WM_CLASS (instance or class, any case) flush with the
// top edge and about a menu bar high. Shared by the footprint runner's tools.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace footprint {

// The character's window: flush with the top edge and about a menu bar high.
constexpr int kMinHeight = 20;
constexpr int kMaxHeight = 60;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
inline Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

inline bool classMatches(xcb_connection_t* connection, xcb_window_t window, const std::string& wanted)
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

inline bool isCharacterWindow(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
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

// The first such window under `parent`, or XCB_NONE.
inline xcb_window_t findCharacterWindow(
    xcb_connection_t* connection, xcb_window_t root, xcb_window_t parent, const std::string& wanted)
{
    auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree) {
        return XCB_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int index = 0; index < count; ++index) {
        if (classMatches(connection, children[index], wanted) &&
            isCharacterWindow(connection, root, children[index])) {
            return children[index];
        }
        if (const xcb_window_t found = findCharacterWindow(connection, root, children[index], wanted)) {
            return found;
        }
    }
    return XCB_NONE;
}

} // namespace footprint

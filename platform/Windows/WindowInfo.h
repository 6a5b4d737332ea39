#pragma once

#include "platform/Geometry/Geometry.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brindo {

// What a window is for, from _NET_WM_WINDOW_TYPE (normal when it says nothing).
enum class WindowType { normal, dialog, utility, toolbar, splash, menu, dock, desktop, notification, other };

// Stacking levels, from a window's type and state. The values follow the
// levels our own panels use (floating 3, status 25) so the two compare.
namespace WindowLayer {
inline constexpr int desktop = -1000;
// _NET_WM_STATE_BELOW: kept under ordinary windows (desktop widgets).
inline constexpr int below = -1;
inline constexpr int normal = 0;
// _NET_WM_STATE_ABOVE.
inline constexpr int floating = 3;
// Docks and panels.
inline constexpr int dock = 20;
inline constexpr int status = 25;
} // namespace WindowLayer

// One window on screen, as the window manager lists it.
struct WindowInfo {
    quint32 id = 0;
    // _NET_WM_PID; absent when the client does not say.
    std::optional<qint64> pid;
    // The class part of WM_CLASS (the program's name); absent when unset.
    std::optional<QString> ownerName;
    WindowType type = WindowType::normal;
    int layer = WindowLayer::normal;
    // _NET_WM_WINDOW_OPACITY as 0 to 1; absent when unset (opaque).
    std::optional<double> alpha;
    // The window with the frame the window manager draws around it, in y-up
    // screen space.
    Rect bounds;
    // _NET_WM_STATE_FULLSCREEN.
    bool isFullScreen = false;
    // The window manager's active window (_NET_ACTIVE_WINDOW).
    bool isActive = false;

    bool operator==(const WindowInfo&) const = default;
};

} // namespace brindo

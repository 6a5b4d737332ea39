#pragma once

#include "platform/Windows/WindowInfo.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace brindo {

// The windows on screen, read when asked: nothing is followed in between.
class WindowList {
public:
    virtual ~WindowList() = default;

    // The mapped windows of the current workspace, front to back; none when
    // the list cannot be read (no window manager, the X server gone).
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
    // This process's id, to tell our own windows from others'.
    virtual qint64 ownProcessId() const = 0;
};

} // namespace brindo

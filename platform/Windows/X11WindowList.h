#pragma once

#include "platform/Screens/Screens.h"
#include "platform/Windows/WindowList.h"
#include "platform/X11/X11Connection.h"

#include <memory>

namespace brindo {

// The window list from the window manager's EWMH properties, read over the
// watchers' own connection in one batch of requests per read.
class X11WindowList final : public WindowList {
public:
    X11WindowList(std::shared_ptr<X11Connection> connection, const Screens& screens);

    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    qint64 ownProcessId() const override;

    // The layer of a window of `type` with these _NET_WM_STATE flags.
    static int layerOf(WindowType type, bool above, bool below);

private:
    std::shared_ptr<X11Connection> connection_;
    const Screens& screens_;
};

} // namespace brindo

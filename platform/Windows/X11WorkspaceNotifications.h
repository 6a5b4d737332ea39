#pragma once

#include "platform/Windows/WorkspaceNotifications.h"
#include "platform/X11/X11Connection.h"

#include <memory>

namespace brindo {

// Workspace notifications from property changes on the root window
// (_NET_ACTIVE_WINDOW, _NET_CURRENT_DESKTOP, _NET_CLIENT_LIST) and on the
// active window's _NET_WM_STATE, heard on the watchers' own connection.
// Changes that arrive together are reported once.
class X11WorkspaceNotifications final : public WorkspaceNotifications {
    Q_OBJECT
public:
    explicit X11WorkspaceNotifications(std::shared_ptr<X11Connection> connection, QObject* parent = nullptr);
    ~X11WorkspaceNotifications() override;

private:
    enum Change { active = 1, workspace = 2, windows = 4 };

    void handle(const xcb_generic_event_t& event);
    void followActiveWindow();
    void report(Change change);

    std::shared_ptr<X11Connection> connection_;
    Subscription subscription_;
    xcb_window_t followed_ = XCB_NONE;
    int pending_ = 0;
};

} // namespace brindo

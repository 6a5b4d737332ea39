#pragma once

#include "platform/Windows/WorkspaceNotifications.h"

namespace brindo {

// Workspace notifications that tests send by hand.
class FakeWorkspaceNotifications final : public WorkspaceNotifications {
    Q_OBJECT
public:
    using WorkspaceNotifications::WorkspaceNotifications;

    void activate() { emit activeWindowChanged(); }
    void switchWorkspace() { emit workspaceChanged(); }
    void openOrClose() { emit windowsChanged(); }
};

} // namespace brindo

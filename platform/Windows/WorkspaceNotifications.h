#pragma once

#include <QObject>

namespace brindo {

// What changes on the desktop that may put another window in front or over
// the character. Only reports: readers ask the window list themselves.
class WorkspaceNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WorkspaceNotifications() override = default;

signals:
    // Another window became active, or the active window went into or out of
    // full screen.
    void activeWindowChanged();
    // The user switched workspaces.
    void workspaceChanged();
    // A window was opened or closed (a program started or quit).
    void windowsChanged();
};

} // namespace brindo

#pragma once

#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"
#include "platform/Windows/WindowList.h"
#include "platform/Windows/WorkspaceNotifications.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

// Tells whether a full-screen program is in front: the window manager's
// active window belongs to another process, is in full-screen state and lies
// on the character's screen. It reports each change through one callback,
// testing when the active window or the workspace changes (again 0.8 s and
// 1.6 s later, as window managers settle a switch in steps) and when the
// screens change. Nothing is polled.
class FullScreenWatcher {
public:
    // The delayed re-checks after a workspace event.
    static constexpr double kFirstRecheck = 0.8;
    static constexpr double kSecondRecheck = 1.6;

    // Tests once: a full-screen program in front at launch is reported
    // before the constructor returns.
    FullScreenWatcher(WindowList& windows, WorkspaceNotifications& workspace, Screens& screens, MainQueue& queue,
        std::function<void(bool)> onChange);
    ~FullScreenWatcher();

    FullScreenWatcher(const FullScreenWatcher&) = delete;
    FullScreenWatcher& operator=(const FullScreenWatcher&) = delete;

    // Tests now and reports a change.
    void check();

    bool isFullScreen() const { return isFullScreen_; }

    // The test itself: true when the active window belongs to another
    // process and is full screen on `screen`; false when the list is
    // unreadable; none when our own window is active, which says nothing
    // about what is behind it.
    static std::optional<bool> activeWindowIsFullScreen(
        const std::optional<std::vector<WindowInfo>>& windows, qint64 ownPid, const std::optional<Screen>& screen);

private:
    void checkSoon();

    WindowList& windows_;
    Screens& screens_;
    MainQueue& queue_;
    const std::function<void(bool)> onChange_;
    bool isFullScreen_ = false;
    QObject context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

/*
 * Reports through one callback whether another program's active window is full screen on the
 * character's screen. Workspace and active-window events test at once and again after two fixed
 * delays; screen changes test only once. check compares each result with the stored state and
 * calls back only on a change. A weakly held flag stops delayed re-checks once the watcher is
 * gone.
 */
#include "app/App/FullScreenWatcher.h"

#include "app/Overlay/Model/OverlayGeometry.h"

namespace brindo {

FullScreenWatcher::FullScreenWatcher(WindowList& windows, WorkspaceNotifications& workspace, Screens& screens,
    MainQueue& queue, std::function<void(bool)> onChange)
    : windows_(windows)
    , screens_(screens)
    , queue_(queue)
    , onChange_(std::move(onChange))
{
    QObject::connect(&workspace, &WorkspaceNotifications::workspaceChanged, &context_, [this] { checkSoon(); });
    QObject::connect(&workspace, &WorkspaceNotifications::activeWindowChanged, &context_, [this] { checkSoon(); });
    QObject::connect(&screens, &Screens::parametersChanged, &context_, [this] { check(); });
    // isFullScreen_ starts false, so this first test can only report true.
    check();
}

FullScreenWatcher::~FullScreenWatcher() = default;

std::optional<bool> FullScreenWatcher::activeWindowIsFullScreen(
    const std::optional<std::vector<WindowInfo>>& windows, qint64 ownPid, const std::optional<Screen>& screen)
{
    if (!windows || !screen) {
        return false;
    }
    // Only the first active window in the list decides the result; any later ones are never looked
    // at.
    for (const WindowInfo& window : *windows) {
        if (!window.isActive) {
            continue;
        }
        if (window.pid == ownPid) {
            return std::nullopt;
        }
        return window.isFullScreen && window.bounds.intersects(screen->frame);
    }
    return false;
}

void FullScreenWatcher::check()
{
    const std::optional<bool> now
        = activeWindowIsFullScreen(windows_.onScreenWindows(), windows_.ownProcessId(), targetScreen(screens_));
    // When the answer is none (our own window is active), the last known state stands and nothing
    // is reported.
    if (!now || *now == isFullScreen_) {
        return;
    }
    isFullScreen_ = *now;
    onChange_(*now);
}

void FullScreenWatcher::checkSoon()
{
    check();
    // Each event adds its own pair; none is cancelled by a later one.
    std::weak_ptr<bool> alive = alive_;
    for (double delay : {kFirstRecheck, kSecondRecheck}) {
        // The handles are not kept, so these checks always run. The alive guard makes one that
        // fires after destruction do nothing.
        queue_.after(delay, [this, alive] {
            if (!alive.expired()) {
                check();
            }
        });
    }
}

} // namespace brindo

#pragma once

#include "platform/Idle/IdleTime.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"
#include "platform/TimeZone/TimeZoneChanges.h"
#include "platform/Windows/WindowList.h"
#include "platform/Windows/WorkspaceNotifications.h"

#include <functional>
#include <memory>

namespace brindo {

// The desktop services the watchers and the check-ins read. The X11 ones
// share one connection of their own, made by open(): no first frame needs
// them, so the owner opens them once its window is on the screen. Without an
// X display (offscreen) the window list is unreadable, no workspace change is
// reported and no input is ever heard.
struct WatcherServices {
    std::unique_ptr<WindowList> windows;
    std::unique_ptr<WorkspaceNotifications> workspace;
    std::unique_ptr<IdleTime> idle;
    std::unique_ptr<TimeZoneChanges> timeZone;
    // Makes what open() adds; empty once it has run (and where a test filled
    // the services itself).
    std::function<void(WatcherServices&)> opener;

    // Runs the opener once: afterwards every service is there.
    void open();

    // The time-zone watch at once, the rest at open(). `screens`, `clock`
    // and `queue` must outlive the services.
    static WatcherServices system(const Screens& screens, const Clock& clock, MainQueue& queue);
};

} // namespace brindo

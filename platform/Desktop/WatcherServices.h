#pragma once

#include "platform/Idle/IdleTime.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"
#include "platform/TimeZone/TimeZoneChanges.h"
#include "platform/Windows/WindowList.h"
#include "platform/Windows/WorkspaceNotifications.h"

#include <memory>

namespace brindo {

// The desktop services the watchers and the check-ins read, made together so
// the X11 ones share one connection of their own. Without an X display
// (offscreen) the window list is unreadable, no workspace change is reported
// and no input is ever heard.
struct WatcherServices {
    std::unique_ptr<WindowList> windows;
    std::unique_ptr<WorkspaceNotifications> workspace;
    std::unique_ptr<IdleTime> idle;
    std::unique_ptr<TimeZoneChanges> timeZone;

    // `screens`, `clock` and `queue` must outlive the services.
    static WatcherServices system(const Screens& screens, const Clock& clock, MainQueue& queue);
};

} // namespace brindo

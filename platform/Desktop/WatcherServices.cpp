/*
 * Builds the services the watchers read: the time-zone watch at once, and an opener that later
 * fills in the window list, workspace notifications and idle time. The opener tries one X11
 * connection shared by all three; without it, fallbacks report no readable windows, no workspace
 * changes and infinite idle time.
 */
#include "platform/Desktop/WatcherServices.h"

#include "platform/Idle/X11IdleTime.h"
#include "platform/TimeZone/SystemTimeZoneChanges.h"
#include "platform/Windows/X11WindowList.h"
#include "platform/Windows/X11WorkspaceNotifications.h"

#include <QCoreApplication>

#include <limits>
#include <utility>

namespace brindo {

namespace {

class NoWindowList final : public WindowList {
public:
    // nullopt means the list cannot be read, which differs from an empty list of windows.
    std::optional<std::vector<WindowInfo>> onScreenWindows() override { return std::nullopt; }
    qint64 ownProcessId() const override { return QCoreApplication::applicationPid(); }
};

class NoIdleTime final : public IdleTime {
public:
    // Infinity means no input of any kind was ever heard.
    double secondsSinceLast(InputKind) override { return std::numeric_limits<double>::infinity(); }
};

} // namespace

void WatcherServices::open()
{
    // exchange empties opener before calling it, so the opener runs at most once and a second
    // open() does nothing.
    if (const auto make = std::exchange(opener, nullptr)) {
        make(*this);
    }
}

WatcherServices WatcherServices::system(const Screens& screens, const Clock& clock, MainQueue& queue)
{
    WatcherServices services;
    services.timeZone = std::make_unique<SystemTimeZoneChanges>(queue);
    // The lambda keeps these references until open() runs, which is why they must outlive the
    // services.
    services.opener = [&screens, &clock, &queue](WatcherServices& opened) {
        if (auto connection = X11Connection::open()) {
            opened.windows = std::make_unique<X11WindowList>(connection, screens);
            opened.workspace = std::make_unique<X11WorkspaceNotifications>(connection);
            opened.idle = std::make_unique<X11IdleTime>(connection, clock, queue);
            return;
        }
        opened.windows = std::make_unique<NoWindowList>();
        opened.workspace = std::make_unique<WorkspaceNotifications>();
        opened.idle = std::make_unique<NoIdleTime>();
    };
    return services;
}

} // namespace brindo

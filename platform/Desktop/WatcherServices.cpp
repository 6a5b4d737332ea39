#include "platform/Desktop/WatcherServices.h"

#include "platform/Idle/X11IdleTime.h"
#include "platform/TimeZone/SystemTimeZoneChanges.h"
#include "platform/Windows/X11WindowList.h"
#include "platform/Windows/X11WorkspaceNotifications.h"

#include <QCoreApplication>

#include <limits>

namespace brindo {

namespace {

class NoWindowList final : public WindowList {
public:
    std::optional<std::vector<WindowInfo>> onScreenWindows() override { return std::nullopt; }
    qint64 ownProcessId() const override { return QCoreApplication::applicationPid(); }
};

class NoIdleTime final : public IdleTime {
public:
    double secondsSinceLast(InputKind) override { return std::numeric_limits<double>::infinity(); }
};

} // namespace

WatcherServices WatcherServices::system(const Screens& screens, const Clock& clock, MainQueue& queue)
{
    WatcherServices services;
    services.timeZone = std::make_unique<SystemTimeZoneChanges>(queue);
    if (auto connection = X11Connection::open()) {
        services.windows = std::make_unique<X11WindowList>(connection, screens);
        services.workspace = std::make_unique<X11WorkspaceNotifications>(connection);
        services.idle = std::make_unique<X11IdleTime>(connection, clock, queue);
        return services;
    }
    services.windows = std::make_unique<NoWindowList>();
    services.workspace = std::make_unique<WorkspaceNotifications>();
    services.idle = std::make_unique<NoIdleTime>();
    return services;
}

} // namespace brindo

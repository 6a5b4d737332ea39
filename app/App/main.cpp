// brindo's entry: one instance per user, on an X11 display, with the
// application delegate doing the rest.
#include "app/App/AppDelegate.h"
#include "app/App/Log.h"
#include "app/App/LoginItem.h"
#include "app/Character/AppIcon.h"
#include "core/Persistence/DataFolder.h"
#include "core/Persistence/InstanceLock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Alerts/MessageBoxAlerts.h"
#include "platform/Appearance/DesktopAppearance.h"
#include "platform/Desktop/WatcherServices.h"
#include "platform/Http/QtHttpFetch.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Urls/DesktopUrlOpener.h"
#include "platform/AppInfo/AppInfo.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Power/SystemPowerEvents.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>

namespace {

// The panels, the key grabs and the window list are X11's: on a Wayland
// session brindo runs through XWayland.
bool prepareDisplay()
{
    // Tests render offscreen; everything else is X11, whatever the session says.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fputs("brindo needs an X11 session (DISPLAY is not set).\n", stderr);
            return false;
        }
    }
    return true;
}

// The installed icon, or the same face drawn now when brindo runs from its build folder.
QIcon appIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("brindo"));
    if (icon.isNull()) {
        for (const int side : {16, 22, 24, 32, 48, 64, 128}) {
            icon.addPixmap(QPixmap::fromImage(brindo::drawAppIcon(side)));
        }
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace brindo;

    if (!prepareDisplay()) {
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brindo"));
    QApplication::setQuitOnLastWindowClosed(false);

    const AppInfo appInfo = AppInfo::installed();
    if (appInfo.shortVersion) {
        QApplication::setApplicationVersion(*appInfo.shortVersion);
    }
    QApplication::setWindowIcon(appIcon());

    // One brindo per user: a second one leaves the database alone.
    const QString folder = DataFolder::folder(DataFolder::applicationSupport());
    QDir().mkpath(folder);
    InstanceLock lock(folder);
    if (!lock.tryLock()) {
        Log::app().info(QStringLiteral("Another brindo is already running; this one quits."));
        std::fputs("brindo is already running.\n", stderr);
        return 0;
    }

    SystemClock clock;
    QtMainQueue queue;
    QtScreens screens(queue);
    QtPointer pointer(screens);
    QtTextMeasurer measurer;
    SystemPowerEvents power;
    MessageBoxAlerts alerts;
    QtHttpFetch http;
    DesktopUrlOpener urls;
    DesktopAppearance appearance;
    WatcherServices watchers = WatcherServices::system(screens, clock, queue);
    // The shortcut choices live in the user's settings, not in the database.
    QSettings shortcutSettings(QStringLiteral("brindo"), QStringLiteral("shortcuts"));
    std::unique_ptr<GlobalShortcuts> shortcuts = systemGlobalShortcuts(shortcutSettings, Log::app());

    AppDelegate delegate(AppDelegate::Services {
        clock,
        queue,
        screens,
        pointer,
        measurer,
        power,
        alerts,
        LoginItem::system(),
        *shortcuts,
        http,
        urls,
        appearance,
        watchers,
        appInfo,
        WindowSystem::system(),
        [] { return std::make_unique<SQLiteTaskRepository>(SQLiteTaskRepository::defaultFileURL()); },
        TaskStore::systemNow,
        QSystemTrayIcon::isSystemTrayAvailable(),
    });
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }

    // The tray's menu stands in for the dock menu. The icon is shown even
    // when no tray is up yet (brindo may start at login before the panel):
    // Qt docks it as soon as a tray appears.
    QMenu trayMenu;
    delegate.buildTrayMenu(trayMenu);
    QSystemTrayIcon tray(QApplication::windowIcon());
    tray.setToolTip(QStringLiteral("brindo"));
    tray.setContextMenu(&trayMenu);
    // Rebuilt each time: the update item comes and goes with the updater.
    QObject::connect(&trayMenu, &QMenu::aboutToShow, &trayMenu, [&] { delegate.buildTrayMenu(trayMenu); });
    tray.show();

    // SIGTERM, SIGHUP and logout end the run through the same door as a quit.
    const Subscription quitRequested =
        power.subscribe(PowerEvents::Event::quitRequested, [] { QApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        delegate.applicationWillTerminate();
    });
    return QApplication::exec();
}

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
#include "platform/Http/OnDemandHttpFetch.h"
#include "platform/Memory/HeapRelease.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/Urls/DesktopUrlOpener.h"
#include "platform/AppInfo/AppInfo.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Power/ExitHook.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Power/SystemPowerEvents.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "platform/Text/FontConfigWarmUp.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/X11/DisplayReach.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The latest the icon and the tray wait for the character's first frame.
constexpr int kIconAndTrayLatestMs = 1000;
// The launch's scratch goes back to the system this long after the icon and
// the tray, once the services started after the first frame are up.
constexpr int kReleaseScratchAfterMs = 4000;

// The panels, the key grabs and the window list are X11's: on a Wayland
// session brindo runs through XWayland. scripts/run says the same words
// before it builds.
bool prepareDisplay()
{
    // Tests render offscreen; everything else is X11, whatever the session says.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fputs("brindo needs an X11 session: DISPLAY is not set (on Wayland, brindo runs through XWayland).\n",
                stderr);
            return false;
        }
        // Asked before Qt, which ends a launch it cannot connect with an
        // abort and advice to reinstall.
        const QByteArray display = qgetenv("DISPLAY");
        if (const std::optional<QString> reason = brindo::unreachableDisplayReason(display)) {
            std::fprintf(stderr, "brindo cannot reach the X display \"%s\" given in DISPLAY: %s.\n",
                display.constData(), reason->toLocal8Bit().constData());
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
    // The font configuration loads beside the start of Qt; text is first
    // measured once the delegate builds its views.
    FontConfigWarmUp fontConfig;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brindo"));
    QApplication::setQuitOnLastWindowClosed(false);

    const AppInfo appInfo = AppInfo::installed();
    if (appInfo.shortVersion) {
        QApplication::setApplicationVersion(*appInfo.shortVersion);
    }

    // SIGTERM, SIGHUP, logout and the user's own quit (the tray menu,
    // Control-Q) end the run through this one door, from before anything can
    // show: a logout does not wait on the storage alert. exit(), not quit():
    // quit() does nothing before QApplication::exec() runs, and the alert's
    // own loop runs before it; exit() ends whichever loops run, and the main
    // loop then emits aboutToQuit as it ends, where the delegate banks the
    // running timer.
    SystemPowerEvents power;
    const Subscription quitRequested =
        power.subscribe(PowerEvents::Event::quitRequested, [] { QCoreApplication::exit(0); });

    MessageBoxAlerts alerts;
    // The icon is set once the character is on the screen, or before an alert
    // that comes first (the storage could not be reached).
    bool iconSet = false;
    const auto setAppIcon = [&iconSet] {
        if (!std::exchange(iconSet, true)) {
            QApplication::setWindowIcon(appIcon());
        }
    };
    alerts.beforeShowing = setAppIcon;

    // One brindo per user: a second one leaves the database alone. A data
    // folder or lock that cannot be made ends the launch as a database that
    // cannot be opened does.
    std::unique_ptr<InstanceLock> lock;
    try {
        lock = std::make_unique<InstanceLock>(DataFolder::folder(DataFolder::applicationSupport()));
        if (!lock->tryLock()) {
            Log::app().info(QStringLiteral("Another brindo is already running; this one quits."));
            std::fputs("brindo is already running.\n", stderr);
            return 0;
        }
    } catch (const std::exception& error) {
        AppDelegate::failLaunchOnStorage(alerts, error);
        return 1;
    }

    SystemClock clock;
    QtMainQueue queue;
    QtScreens screens(queue);
    QtPointer pointer(screens);
    QtTextMeasurer measurer;
    // Qt Network is loaded with the first request: only an update feed makes one.
    OnDemandHttpFetch http(OnDemandHttpFetch::modulePaths(QCoreApplication::applicationDirPath()));
    DesktopUrlOpener urls;
    DesktopAppearance appearance;
    WatcherServices watchers = WatcherServices::system(screens, clock, queue);
    // The shortcut choices live in the user's settings, not in the database.
    ShortcutSettings shortcutSettings(ShortcutSettings::defaultPath(), Log::app());
    std::unique_ptr<GlobalShortcuts> shortcuts = systemGlobalShortcuts(shortcutSettings, Log::app());

    fontConfig.wait();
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
        // What the character's first frame does not need waits for it.
        true,
    });
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    // When the X server goes (a logout), Qt's X11 plugin ends the run with
    // exit(1) from inside the main loop: no aboutToQuit comes. The way out
    // SIGTERM takes runs then, before anything is destroyed: kept tasks are
    // tried once more or named in the log, and the running timer is banked.
    // It needs no X: it saves through the store, whose observers wait for a
    // turn of the main queue that never comes. Once the main loop has ended,
    // the delegate has been through it, and the hook goes before the delegate.
    ExitHook lastChance([&delegate] { delegate.applicationWillTerminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&lastChance] { lastChance.disarm(); });

    // The icon and the tray wait until the character's first frame is on the
    // screen: looking the icon up in the theme and drawing it take longer than
    // the rest of that frame, and no window shows it before then. A character
    // kept off the screen (a full-screen program in front) holds them up at
    // most a second.
    // The tray's menu stands in for the dock menu. The icon is shown even
    // when no tray is up yet (brindo may start at login before the panel):
    // Qt docks it as soon as a tray appears.
    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
    bool trayShown = false;
    const auto showIconAndTray = [&] {
        if (std::exchange(trayShown, true)) {
            return;
        }
        setAppIcon();
        trayMenu = std::make_unique<QMenu>();
        delegate.buildTrayMenu(*trayMenu);
        tray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        tray->setToolTip(QStringLiteral("brindo"));
        tray->setContextMenu(trayMenu.get());
        // Rebuilt each time: the update item comes and goes with the updater.
        QObject::connect(trayMenu.get(), &QMenu::aboutToShow, trayMenu.get(),
            [&] { delegate.buildTrayMenu(*trayMenu); });
        tray->show();
        QTimer::singleShot(kReleaseScratchAfterMs, &app, releaseFreeHeap);
    };
    delegate.notch()->panel().whenOnScreen(showIconAndTray);
    QTimer::singleShot(kIconAndTrayLatestMs, &app, showIconAndTray);

    return QApplication::exec();
}

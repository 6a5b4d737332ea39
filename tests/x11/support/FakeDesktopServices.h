#pragma once

#include "app/App/AppDelegate.h"
#include "core/Persistence/TaskRepository.h"
#include "platform/Alerts/FakeAlerts.h"
#include "platform/AppInfo/AppInfo.h"
#include "platform/Appearance/FakeAppearance.h"
#include "platform/Desktop/WatcherServices.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Idle/FakeIdleTime.h"
#include "platform/Log/Logger.h"
#include "platform/LoginItem/LoginItemService.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/TimeZone/FakeTimeZoneChanges.h"
#include "platform/Urls/FakeUrlOpener.h"
#include "platform/Windows/FakeWindowList.h"
#include "platform/Windows/FakeWorkspaceNotifications.h"
#include "x11/support/RealServices.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace brindo::test {

// The desktop services of the whole program as fakes, watchers included, for
// the tests that run it over the real display without touching them: the
// screens, pointer and windows stay real.
struct FakeDesktopServices {
    FakeDesktopServices()
    {
        watchers.windows = std::make_unique<FakeWindowList>();
        watchers.workspace = std::make_unique<FakeWorkspaceNotifications>();
        watchers.idle = std::make_unique<FakeIdleTime>();
        watchers.timeZone = std::make_unique<FakeTimeZoneChanges>();
    }
    FakeDesktopServices(const FakeDesktopServices&) = delete;
    FakeDesktopServices& operator=(const FakeDesktopServices&) = delete;

    // What the delegate takes: `real` and these fakes, the database that
    // `openRepository` opens and the wall clock's now. Both must outlive it.
    AppDelegate::Services services(
        RealServices& real, std::function<std::unique_ptr<TaskRepository>()> openRepository)
    {
        return AppDelegate::Services{real.clock, real.queue, real.screens, real.pointer, real.measurer, power, alerts,
            loginItems, shortcuts, http, urls, appearance, watchers, AppInfo{}, real.windowSystem,
            std::move(openRepository), [] { return QDateTime::currentDateTimeUtc(); }};
    }

    FakePowerEvents power;
    FakeAlerts alerts;
    FakeLoginItemService loginItems;
    QTemporaryDir settingsFolder;
    FakeLogger log;
    ShortcutSettings shortcutSettings{settingsFolder.filePath(QStringLiteral("shortcuts.conf")), log};
    FakeGlobalShortcuts shortcuts{shortcutSettings, log};
    FakeHttpFetch http;
    FakeUrlOpener urls;
    FakeAppearance appearance;
    WatcherServices watchers;
};

} // namespace brindo::test

#pragma once

#include "platform/Geometry/Geometry.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"
#include "platform/Windows/WindowList.h"
#include "platform/Windows/WorkspaceNotifications.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

// Tells whether another program's window covers the notch area, where the
// character sits by default. A clash is reported at once; its end only when
// a second test 1.5 s later still finds the area free, so a window passing
// by does not make the character hop twice. Tests when windows open, close
// or activate, on a workspace switch (other windows show then), after wake
// and when the screens change, and every 10 s.
class NotchClashWatcher {
public:
    static constexpr double kPollInterval = 10;
    static constexpr double kPollTolerance = 2;
    static constexpr double kClearDelay = 1.5;
    static constexpr double kRecheckDelay = 1.0;

    // A window counts only from this layer up. X11 has no menu bar keeping
    // ordinary windows off the top edge, so ordinary windows count; windows
    // kept below the others and the desktop do not.
    static constexpr int kClashLayer = WindowLayer::normal;
    // How far a window's top may sit from the screen's top edge, in points.
    static constexpr double kTopSlack = 2;
    // Without a notch, the area is this wide, centred at the top of the
    // screen the character lives on: where it sits in the notch spot.
    static constexpr double kPlainNotchWidth = 200;

    // The desktop's own bars and docks, never another program's window.
    static const QSet<QString>& systemOwners();

    // Tests once: a clash at launch is reported before the constructor returns.
    NotchClashWatcher(WindowList& windows, WorkspaceNotifications& workspace, Screens& screens, MainQueue& queue,
        std::function<void(bool)> onChange);
    ~NotchClashWatcher();

    NotchClashWatcher(const NotchClashWatcher&) = delete;
    NotchClashWatcher& operator=(const NotchClashWatcher&) = delete;

    // Tests now and updates the state.
    void check();
    // The machine woke from sleep: the owner connects the power service here.
    void systemDidWake();

    bool isClashing() const { return isClashing_; }
    bool isClearing() const { return pendingClear_ != nullptr; }

    // The notch area in y-up screen space, with the top edge of its screen:
    // a notch's gap between the two top areas, else a band centred at the top
    // of the main screen; none without screens.
    struct Area {
        double minX = 0;
        double maxX = 0;
        double top = 0;
        double screenWidth = 0;
    };
    static std::optional<Area> notchArea(const std::vector<Screen>& screens, const std::optional<Screen>& main);
    // Whether a window of another process covers `area`.
    static bool covers(const WindowInfo& window, const Area& area, qint64 ownPid);

private:
    bool anotherAppIsOnTheNotch();
    void checkSoon();

    WindowList& windows_;
    Screens& screens_;
    MainQueue& queue_;
    const std::function<void(bool)> onChange_;
    std::unique_ptr<RepeatingTimer> timer_;
    WorkItemHandle pendingClear_;
    bool isClashing_ = false;
    QObject context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

/*
 * Reports through one callback whether another program's window lies over the top-centre area of
 * the screen. The area is the gap between a screen's top side areas or, failing that, a
 * fixed-width strip at the middle of the main screen. Window and workspace events, screen changes,
 * wake and a steady poll all lead to check. A clash is reported at once, but its end is reported
 * only after kClearDelay passes and a second test still finds no clash. Delayed work checks a
 * weakly held flag so it does nothing after destruction.
 */
#include "app/App/NotchClashWatcher.h"

#include <algorithm>
#include <cmath>

namespace brindo {

const QSet<QString>& NotchClashWatcher::systemOwners()
{
    // WM_CLASS names of common desktop shells' bars, docks and notifications.
    static const QSet<QString> owners{
        QStringLiteral("Gnome-shell"),
        QStringLiteral("gnome-shell"),
        QStringLiteral("plasmashell"),
        QStringLiteral("Xfce4-panel"),
        QStringLiteral("Xfce4-notifyd"),
        QStringLiteral("Lxpanel"),
        QStringLiteral("Mate-panel"),
        QStringLiteral("Cinnamon"),
        QStringLiteral("Tint2"),
        QStringLiteral("Polybar"),
        QStringLiteral("Plank"),
        QStringLiteral("Openbox"),
    };
    return owners;
}

NotchClashWatcher::NotchClashWatcher(WindowList& windows, WorkspaceNotifications& workspace, Screens& screens,
    MainQueue& queue, std::function<void(bool)> onChange)
    : windows_(windows)
    , screens_(screens)
    , queue_(queue)
    , onChange_(std::move(onChange))
{
    QObject::connect(&workspace, &WorkspaceNotifications::windowsChanged, &context_, [this] { checkSoon(); });
    QObject::connect(&workspace, &WorkspaceNotifications::activeWindowChanged, &context_, [this] { checkSoon(); });
    QObject::connect(&workspace, &WorkspaceNotifications::workspaceChanged, &context_, [this] { checkSoon(); });
    QObject::connect(&screens, &Screens::parametersChanged, &context_, [this] { check(); });
    // The poll catches windows that move without any window or workspace event.
    timer_ = queue_.every(kPollInterval, kPollTolerance, [this] { check(); });
    check();
}

NotchClashWatcher::~NotchClashWatcher()
{
    if (pendingClear_) {
        pendingClear_->cancel();
    }
}

std::optional<NotchClashWatcher::Area> NotchClashWatcher::notchArea(
    const std::vector<Screen>& screens, const std::optional<Screen>& main)
{
    for (const Screen& screen : screens) {
        // The first screen with a top inset decides the result. If either of its side areas is
        // missing, the answer is none, with no fallback to the main screen.
        if (screen.safeAreaTopInset > 0) {
            if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) {
                return std::nullopt;
            }
            // The top areas are measured from the screen's own origin.
            return Area{screen.frame.minX() + screen.auxiliaryTopLeftArea->maxX(),
                screen.frame.minX() + screen.auxiliaryTopRightArea->minX(), screen.frame.maxY(), screen.frame.w()};
        }
    }
    if (!main) {
        return std::nullopt;
    }
    const double mid = main->frame.midX();
    // For a main screen whose middle is at 960, the strip spans 960 minus and plus half of
    // kPlainNotchWidth.
    return Area{mid - kPlainNotchWidth / 2, mid + kPlainNotchWidth / 2, main->frame.maxY(), main->frame.w()};
}

bool NotchClashWatcher::covers(const WindowInfo& window, const Area& area, qint64 ownPid)
{
    // A window with no pid is not ruled out by this test.
    if (window.pid && *window.pid == ownPid) {
        return false;
    }
    if (!window.ownerName || systemOwners().contains(*window.ownerName)) {
        return false;
    }
    if (window.type == WindowType::desktop || window.layer < kClashLayer) {
        return false;
    }
    // Only a known alpha that is not above zero marks a window as invisible; a missing alpha
    // counts as visible.
    if (window.alpha && !(*window.alpha > 0)) {
        return false;
    }
    const Rect& bounds = window.bounds;
    // The window's top edge must lie within kTopSlack of the area's top, above or below.
    if (std::abs(bounds.maxY() - area.top) > kTopSlack) {
        return false;
    }
    // Strict overlap: a window that only touches an edge of the gap does not count.
    if (!(bounds.minX() < area.maxX && bounds.maxX() > area.minX)) {
        return false;
    }
    // A bar as wide as the screen is the desktop's, not a window in the way.
    return bounds.w() < area.screenWidth - 1;
}

bool NotchClashWatcher::anotherAppIsOnTheNotch()
{
    const std::optional<Area> area = notchArea(screens_.screens(), screens_.mainScreen());
    if (!area) {
        return false;
    }
    // An unreadable list finds nothing in the way.
    const std::optional<std::vector<WindowInfo>> windows = windows_.onScreenWindows();
    if (!windows) {
        return false;
    }
    const qint64 ownPid = windows_.ownProcessId();
    return std::any_of(windows->begin(), windows->end(),
        [&](const WindowInfo& window) { return covers(window, *area, ownPid); });
}

void NotchClashWatcher::check()
{
    // A clash cancels any pending clear, and true is reported only on a change from false.
    if (anotherAppIsOnTheNotch()) {
        if (pendingClear_) {
            pendingClear_->cancel();
            pendingClear_.reset();
        }
        if (!isClashing_) {
            isClashing_ = true;
            onChange_(true);
        }
        return;
    }
    // Without a clash, nothing happens unless a clash was reported and no clear is waiting yet.
    // Repeated clear checks then share one delayed clear.
    if (!isClashing_ || pendingClear_) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    pendingClear_ = queue_.after(kClearDelay, [this, alive] {
        if (alive.expired()) {
            return;
        }
        // The handle is reset before the re-test so that a later check can start a new clear.
        pendingClear_.reset();
        // If the window is back, the state stays true with no callback, and the next check without
        // a clash waits again.
        if (!anotherAppIsOnTheNotch()) {
            isClashing_ = false;
            onChange_(false);
        }
    });
}

// Waking starts the same test and delayed re-test as a window event.
void NotchClashWatcher::systemDidWake()
{
    checkSoon();
}

void NotchClashWatcher::checkSoon()
{
    check();
    std::weak_ptr<bool> alive = alive_;
    queue_.after(kRecheckDelay, [this, alive] {
        if (!alive.expired()) {
            check();
        }
    });
}

} // namespace brindo

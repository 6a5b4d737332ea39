/*
 * Reads the displays from QGuiApplication, primary first, and converts them with describe into
 * y-up Screens anchored on the primary. Added and removed screens, a new primary, and each
 * screen's geometry, work-area and DPI changes all go to scheduleChange. scheduleChange merges a
 * burst of these into one parametersChanged on the next turn of the main queue.
 */
#include "platform/Screens/QtScreens.h"

#include "platform/Geometry/QtScreenSpace.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace brindo {

namespace {

// Primary first, because describe anchors the flip on the first entry and mainScreen takes the
// front. With no primary, the list is just Qt's screens.
std::vector<QScreen*> primaryFirst()
{
    std::vector<QScreen*> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        result.push_back(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            result.push_back(screen);
        }
    }
    return result;
}

} // namespace

QtScreens::QtScreens(MainQueue& queue, QObject* parent)
    : Screens(parent)
    , queue_(queue)
{
    auto* app = qGuiApp;
    // The new screen is watched before the change is scheduled, so its later geometry signals
    // count too.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        scheduleChange();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { scheduleChange(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { scheduleChange(); });
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
}

void QtScreens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { scheduleChange(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { scheduleChange(); });
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { scheduleChange(); });
}

void QtScreens::scheduleChange()
{
    // Qt reports a new arrangement one signal at a time; listeners hear of
    // it once, a turn later, when all signals are in.
    if (changePending_) {
        return;
    }
    changePending_ = true;
    // QPointer makes a step queued before this object was destroyed do nothing.
    queue_.async([self = QPointer<QtScreens>(this)] {
        if (!self) {
            return;
        }
        // Cleared before emitting, so a change caused by a listener schedules a fresh report.
        self->changePending_ = false;
        emit self->parametersChanged();
    });
}

std::vector<Screen> QtScreens::screens() const
{
    std::vector<Geometry> displays;
    for (QScreen* screen : primaryFirst()) {
        displays.push_back({screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    return describe(displays);
}

QRectF QtScreens::qtPrimaryGeometry() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? QRectF(primary->geometry()) : QRectF();
}

std::vector<Screen> QtScreens::describe(const std::vector<Geometry>& displays)
{
    std::vector<Screen> result;
    if (displays.empty()) {
        return result;
    }
    // Every display is flipped against the first display, so callers must put the primary first.
    const QRectF primary = displays.front().geometry;
    for (const Geometry& display : displays) {
        Screen screen;
        screen.name = display.name;
        screen.frame = brindo::fromQt(QRectF(display.geometry), primary);
        // Qt keeps a display's old work area when RandR only moves or resizes
        // its monitor: a work area is never more than its display.
        QRect available = display.availableGeometry.intersected(display.geometry);
        // A stale work area at 0,0 1920×1080 on a display moved to x 1920 intersects to empty, so
        // the whole display is used instead.
        if (available.isEmpty()) {
            available = display.geometry;
        }
        screen.visibleFrame = brindo::fromQt(QRectF(available), primary);
        screen.backingScaleFactor = display.devicePixelRatio;
        result.push_back(screen);
    }
    return result;
}

} // namespace brindo

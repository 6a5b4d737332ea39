// Every frame the screen shows while the character moves between places, on
// every desktop: with and without a compositing manager, at one and two device
// pixels to a point.
//
// Without a compositor the screen is whatever the windows' last requests left
// there; with one, whatever the compositor drew from the windows when it last
// looked. Either way a window that changes its size or place before its new
// picture is there shows something else in between. A second connection grabs
// the screen every few milliseconds while the character moves and each frame
// is checked: the character shows, whole, somewhere on the way from where it
// was to where it goes.

#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"

#include "support/Snapshot.h"
#include "x11/support/Desktops.h"
#include "x11/support/FrameGrabber.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace brindo;

namespace {

using test::ButtonGuard;
using test::describe;
using test::Frame;
using test::FrameGrabber;
using test::Matcher;
using test::pressAndCarry;
using test::saveSheet;
using test::xdotool;

constexpr int kWaitMs = 5000;

// Colours that the character never has: the desktop behind everything and
// the window of another program that covers the top centre.
constexpr quint32 kDesktop = 0x8A9BB0;
constexpr quint32 kCoverColour = 0xC07A50;

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The black of the shape in the notch (and of the black scheme everywhere).
bool isBlack(QRgb pixel)
{
    return qRed(pixel) <= 40 && qGreen(pixel) <= 40 && qBlue(pixel) <= 40;
}

// One stretch of a move: the shape goes from one rectangle to another, every
// edge in step (a linear blend of the two, a little past the end for an
// overshoot), seen through the window that holds the move (none: the window
// moves along).
struct Leg {
    QRect from;
    QRect to;
    std::optional<QRect> window = std::nullopt;
};

double edgeError(const QRect& box, const Leg& leg, double s)
{
    const auto lerp = [s](double a, double b) { return a + (b - a) * s; };
    double left = lerp(leg.from.left(), leg.to.left());
    double top = lerp(leg.from.top(), leg.to.top());
    double right = lerp(leg.from.left() + leg.from.width(), leg.to.left() + leg.to.width());
    double bottom = lerp(leg.from.top() + leg.from.height(), leg.to.top() + leg.to.height());
    if (leg.window) {
        left = std::max<double>(left, leg.window->left());
        top = std::max<double>(top, leg.window->top());
        right = std::min<double>(right, leg.window->left() + leg.window->width());
        bottom = std::min<double>(bottom, leg.window->top() + leg.window->height());
    }
    return std::max({std::abs(box.left() - left), std::abs(box.top() - top),
        std::abs(box.left() + box.width() - right), std::abs(box.top() + box.height() - bottom)});
}

// Out of the notch: the notch shape contracts into the box, and a pill the
// size of the bead unfolds from there to its spot, inside one window over all four.
std::vector<Leg> outOfTheNotch(const QRect& notch, const QRect& box, const QRect& bead, const QRect& spot)
{
    const QRect window = notch | box | bead | spot;
    return {{notch, box, window}, {bead, spot, window}};
}

// Into the notch: the pill shrinks into the bead, then the notch shape grows out of the box.
std::vector<Leg> intoTheNotch(const QRect& from, const QRect& bead, const QRect& box, const QRect& notch)
{
    return {{from, bead, from | bead | box}, {box, notch, box | notch}};
}

// How far (in pixels, the worst edge) the box is from every place on the way.
double distanceFromPath(const QRect& box, const std::vector<Leg>& legs)
{
    double best = 1e9;
    for (const Leg& leg : legs) {
        for (int i = -10; i <= 650; ++i) {
            best = std::min(best, edgeError(box, leg, i / 500.0));
        }
    }
    return best;
}

// Checks the frames of one move (device pixels). Frames before the character
// first shows (a launch) do not count; from then on every frame must show it
// on the way.
struct Verdict {
    // Good frames that caught it between where it was and where it goes: the
    // move was looked at while it ran.
    int onTheWay = 0;
    QStringList faults;
};

Verdict judge(const std::vector<Frame>& frames, QPoint origin, const std::vector<Leg>& legs,
    const std::function<Matcher(const Frame&)>& matcherFor, const QString& name, int ratio)
{
    // Edges land on whole pixels of the toolkit: a pixel either way, in device pixels.
    const double tolerance = 3.0 * ratio;
    const int smallest = 10 * ratio;
    Verdict verdict;
    bool shown = false;
    int saved = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const test::Seen what = test::seen(frame, origin, matcherFor(frame));
        if (!shown && what.pixels == 0) {
            continue;
        }
        shown = true;
        QString fault;
        if (what.pixels == 0) {
            fault = QStringLiteral("no character");
        } else if (what.box.height() < smallest || what.box.width() < smallest) {
            fault = QStringLiteral("a sliver %1").arg(describe(what.box));
        } else if (const double off = distanceFromPath(what.box, legs); off > tolerance) {
            fault = QStringLiteral("the character at %1, %2 px off its way").arg(describe(what.box)).arg(off, 0, 'f', 0);
        } else if (edgeError(what.box, legs.front(), 0) > tolerance && edgeError(what.box, legs.back(), 1) > tolerance) {
            ++verdict.onTheWay;
        }
        if (!fault.isEmpty()) {
            verdict.faults << QStringLiteral("%1 frame %2 at %3 ms: %4")
                                  .arg(name)
                                  .arg(i)
                                  .arg(frame.ms, 0, 'f', 0)
                                  .arg(fault);
            if (saved++ < 4) {
                test::saveSnapshot(frame.image, QStringLiteral("x11-flight-%1-fault-%2").arg(name).arg(i));
            }
        }
    }
    return verdict;
}

// A plain window of another program's kind, in one colour, over the top centre.
class Cover final : public QWidget {
public:
    explicit Cover(const QRect& geometry)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("in the way"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor::fromRgb(kCoverColour));
        setPalette(colours);
        setGeometry(geometry);
        // Its own background, as the toolkits of most programs give their
        // windows: the server paints what the character uncovers at once.
        // (Without one, the character's last picture would stay there until
        // this process, busy grabbing and checking, got round to painting.)
        xcb_connection_t* c = qtConnection();
        const quint32 pixel = kCoverColour;
        xcb_change_window_attributes(c, xcb_window_t(winId()), XCB_CW_BACK_PIXEL, &pixel);
        xcb_flush(c);
    }
};

class FlightFramesX11Test : public test::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !windowSystem) {
            return;
        }
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        store->add(QStringLiteral("write intro"), false);
        QCursor::setPos(desktop().width() / 2, desktop().height() * 2 / 3);
        // One colour behind everything, none of the character's.
        background = std::make_unique<test::DesktopColour>(kDesktop);
    }

    void TearDown() override
    {
        controller.reset();
        background.reset();
        DesktopTest::TearDown();
    }

    NotchController& make(GhostPlacement placement = GhostPlacement::spot(GhostSpot::notch))
    {
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, clock, queue, measurer, windowSystem});
        // As the application does at launch, with the placement restored.
        controller->chosen = placement;
        controller->shownInNotch = placement.isNotch();
        if (!placement.isNotch()) {
            controller->relayout();
        }
        return *controller;
    }

    // The screen in the toolkit's pixels.
    static QRect desktop() { return QGuiApplication::primaryScreen()->geometry(); }
    // A screen rectangle in the screen's device pixels.
    QRect onScreen(const Rect& rect) const { return device(screens.toQt(rect).toRect()); }
    Screen screen() const { return *screens.mainScreen(); }
    // The band along the top of the screen where the character goes between
    // the notch and the top-right spot (device pixels); the less to grab, the
    // more often it is grabbed.
    static QRect topBand()
    {
        const int left = desktop().width() / 2 - 150;
        return device(QRect(left, 0, desktop().width() - left, 56));
    }
    // `area` (device pixels) with a margin of `margin` of the toolkit's pixels, on the screen.
    static QRect around(const QRect& area, int margin)
    {
        return area.adjusted(-margin * ratio(), -margin * ratio(), margin * ratio(), margin * ratio())
            .intersected(device(desktop()));
    }

    Verdict judge(const std::vector<Frame>& frames, QPoint origin, const std::vector<Leg>& legs,
        const std::function<Matcher(const Frame&)>& matcherFor, const QString& name) const
    {
        return ::judge(frames, origin, legs, matcherFor, shotName(name), ratio());
    }

    // Waits until no move runs and the window has rested on the compact
    // frame for a while: the last frames of a move are on the screen.
    bool settle(NotchController& c)
    {
        QRect last;
        int still = 0;
        return QTest::qWaitFor(
            [&] {
                const QRect now = c.panel().geometry();
                Rect window = c.compactFrame();
                if (c.inputFrame()) {
                    window = window.united(*c.inputFrame());
                }
                const bool atRest = !c.isMoving() && now == screens.toQt(window).toRect();
                still = atRest && now == last ? still + 1 : 0;
                last = now;
                return still >= 12;
            },
            kWaitMs);
    }

    std::unique_ptr<TaskStore> store;
    std::unique_ptr<NotchController> controller;
    std::unique_ptr<test::DesktopColour> background;
};

} // namespace

TEST_P(FlightFramesX11Test, aWindowComingOverTheNotchAndLeavingShowsTheCharacterOnItsWayInEveryFrame)
{
    if (ranElsewhere()) {
        return;
    }
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect notch = onScreen(c.compactFrame());
    const QRect bead = onScreen(notchBead(screen()));
    const QRect box = onScreen(notchBox(screen()));
    const Matcher black = isBlack;

    QStringList faults;
    int onTheWay = 0;
    constexpr int kCycles = 7;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        Cover cover(QRect(desktop().width() / 2 - 200, 0, 400, 160));
        {
            FrameGrabber grabber(topBand());
            cover.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, kWaitMs));
            c.setNotchTaken(true);
            ASSERT_TRUE(settle(c));
            const QRect spot = onScreen(c.compactFrame());
            EXPECT_GT(spot.left(), device(QPoint(desktop().width() - 220, 0)).x()) << "the top-right spot";
            const std::vector<Frame> out = grabber.stop();
            const Verdict verdict = judge(out, topBand().topLeft(), outOfTheNotch(notch, box, bead, spot),
                [&](const Frame&) { return black; }, QStringLiteral("out-%1").arg(cycle));
            faults << verdict.faults;
            onTheWay += verdict.onTheWay;
            if (cycle == 0) {
                saveSheet(out, shotName(QStringLiteral("x11-flight-out")));
            }

            FrameGrabber back(topBand());
            cover.hide();
            QTest::qWait(50);
            c.setNotchTaken(false);
            ASSERT_TRUE(settle(c));
            EXPECT_EQ(onScreen(c.compactFrame()), notch);
            const std::vector<Frame> in = back.stop();
            const Verdict home = judge(in, topBand().topLeft(), intoTheNotch(spot, bead, box, notch),
                [&](const Frame&) { return black; }, QStringLiteral("back-%1").arg(cycle));
            faults << home.faults;
            onTheWay += home.onTheWay;
            if (cycle == 0) {
                saveSheet(in, shotName(QStringLiteral("x11-flight-back")));
            }
        }
    }
    // A short move on a busy machine may fall between two grabs; most do not.
    EXPECT_GE(onTheWay, kCycles * 2) << "the moves were seen while they ran";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_P(FlightFramesX11Test, launchingWhileAWindowCoversTheNotchShowsTheCharacterOnItsWayInEveryFrame)
{
    if (ranElsewhere()) {
        return;
    }
    Cover cover(QRect(desktop().width() / 2 - 200, 0, 400, 160));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, kWaitMs));
    QTest::qWait(100);

    FrameGrabber grabber(topBand());
    NotchController& c = make();
    const QRect notch = onScreen(c.compactFrame());
    // The watchers start once the first frame is on the screen, and find the notch taken.
    c.panel().whenOnScreen([&c] { c.setNotchTaken(true); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isNotchTaken(); }, kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect spot = onScreen(c.compactFrame());
    const std::vector<Frame> frames = grabber.stop();
    const Verdict verdict = judge(frames, topBand().topLeft(),
        outOfTheNotch(notch, onScreen(notchBox(screen())), onScreen(notchBead(screen())), spot),
        [](const Frame&) { return Matcher(isBlack); }, QStringLiteral("launch"));
    saveSheet(frames, shotName(QStringLiteral("x11-flight-launch")));
    EXPECT_GT(verdict.onTheWay, 0) << "seen on its way";
    EXPECT_TRUE(verdict.faults.isEmpty())
        << verdict.faults.size() << " bad frames:\n" << verdict.faults.join(QLatin1Char('\n')).toStdString();
}

TEST_P(FlightFramesX11Test, droppingOnASpotAndBackOnTheNotchShowsTheCharacterOnItsWayInEveryFrame)
{
    if (ranElsewhere()) {
        return;
    }
    NotchController& c = make();
    // Away from the notch this scheme is mint, so the character is told apart
    // from the drop targets, which are black without a compositor.
    c.setColorway(Colorway::mint);
    constexpr quint32 kMint = 0xCDEFDD;
    const Matcher mint = [](QRgb pixel) { return test::near(pixel, kMint, 8); };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect notch = c.panel().geometry();
    QStringList faults;

    // Down to the bottom-left spot, let go a little above and right of it: it
    // snaps there and flies the rest of the way.
    {
        const QRect start = c.panel().geometry();
        const QPoint spotCentre(8 + start.width() / 2, desktop().height() - 8 - start.height() / 2);
        const QPoint letGo = spotCentre + QPoint(110, -70);
        ButtonGuard button;
        ASSERT_TRUE(pressAndCarry(device(start.center()), device(letGo - start.center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.overlay().highlighted() == GhostSpot::bottomLeft; }, kWaitMs));
        QTest::qWait(250);
        const QRect from = onScreen(c.compactFrame());
        const QRect bottomLeft = onScreen(c.dragSpots().at(5).second);
        ASSERT_EQ(c.dragSpots().at(5).first, GhostSpot::bottomLeft);
        FrameGrabber grabber(around(from | bottomLeft, 40));
        QTest::qWait(30);
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        button.held = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.chosen == GhostPlacement::spot(GhostSpot::bottomLeft); }, kWaitMs));
        ASSERT_TRUE(settle(c));
        const QRect spot = onScreen(c.compactFrame());
        const std::vector<Frame> frames = grabber.stop();
        const Verdict verdict = judge(frames, grabber.area().topLeft(), {{from, spot}},
            [&](const Frame&) { return mint; }, QStringLiteral("drop-spot"));
        saveSheet(frames, shotName(QStringLiteral("x11-flight-drop-spot")));
        EXPECT_GT(verdict.onTheWay, 0) << "seen on its way";
        faults << verdict.faults;
    }

    // Back up to the notch, let go below and right of it: the pill shrinks
    // into the bead and the notch shape grows out of the box.
    {
        QTest::qWait(300);
        const QRect start = c.panel().geometry();
        const QPoint letGo = notch.center() + QPoint(90, 60);
        ButtonGuard button;
        ASSERT_TRUE(pressAndCarry(device(start.center()), device(letGo - start.center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.overlay().highlighted() == GhostSpot::notch; }, kWaitMs));
        QTest::qWait(250);
        const QRect from = onScreen(c.compactFrame());
        const QRect notchSpot = onScreen(c.dragSpots().at(0).second);
        const QRect band(0, 0, around(from | notchSpot, 40).right() + 1, from.bottom() + 24 * ratio());
        // The drop targets at the top corners tell whether the veil still shows.
        const QRect topLeft = onScreen(c.dragSpots().at(1).second).translated(-band.topLeft());
        ASSERT_EQ(c.dragSpots().at(1).first, GhostSpot::topLeft);
        FrameGrabber grabber(band);
        QTest::qWait(30);
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        button.held = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.chosen == GhostPlacement::spot(GhostSpot::notch); }, kWaitMs));
        ASSERT_TRUE(settle(c));
        const std::vector<Frame> frames = grabber.stop();
        // While the veil shows, its black drop targets are not the character:
        // only the mint pill counts then; once it is gone, the black notch shape too.
        const Matcher either = [mint](QRgb pixel) { return mint(pixel) || isBlack(pixel); };
        const auto matcherFor = [&](const Frame& frame) {
            const QRgb corner = frame.image.pixel(topLeft.center());
            return isBlack(corner) ? mint : either;
        };
        const Verdict verdict = judge(frames, band.topLeft(),
            intoTheNotch(from, onScreen(notchBead(screen())), onScreen(notchBox(screen())), onScreen(c.compactFrame())),
            matcherFor, QStringLiteral("drop-notch"));
        saveSheet(frames, shotName(QStringLiteral("x11-flight-drop-notch")));
        EXPECT_GT(verdict.onTheWay, 0) << "seen on its way";
        faults << verdict.faults;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// The add field's area opens under the pill and closes again: the pill
// widens to the field's width and the shape grows down over the area, all in
// one window that first grows to hold both.
TEST_P(FlightFramesX11Test, openingAndClosingTheAddFieldShowsTheCharacterOnlyWhereItIs)
{
    if (ranElsewhere()) {
        return;
    }
    NotchController& c = make(GhostPlacement::spot(GhostSpot::topRight));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect closed = onScreen(c.compactFrame());
    const QRect band = device(QRect(desktop().width() - 480, 0, 480, 110));
    const Matcher black = isBlack;
    QStringList faults;
    int onTheWay = 0;
    constexpr int kCycles = 4;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        FrameGrabber opening(band);
        c.isInputOpen = true;
        c.relayout(true);
        ASSERT_TRUE(settle(c));
        const QRect open = onScreen(c.compactFrame().united(*c.inputFrame()));
        EXPECT_GT(open.width(), closed.width()) << "the pill widens for the field";
        std::vector<Frame> shown = opening.stop();
        Verdict verdict = judge(shown, band.topLeft(), {{closed, open}}, [&](const Frame&) { return black; },
            QStringLiteral("open-%1").arg(cycle));
        faults << verdict.faults;
        onTheWay += verdict.onTheWay;
        if (cycle == 0) {
            saveSheet(shown, shotName(QStringLiteral("x11-flight-open-field")));
        }

        FrameGrabber closing(band);
        c.isInputOpen = false;
        c.relayout(true);
        ASSERT_TRUE(settle(c));
        EXPECT_EQ(onScreen(c.compactFrame()), closed);
        shown = closing.stop();
        verdict = judge(shown, band.topLeft(), {{open, closed}}, [&](const Frame&) { return black; },
            QStringLiteral("close-%1").arg(cycle));
        faults << verdict.faults;
        onTheWay += verdict.onTheWay;
        if (cycle == 0) {
            saveSheet(shown, shotName(QStringLiteral("x11-flight-close-field")));
        }
    }
    // A short move on a busy machine may fall between two grabs; most do not.
    EXPECT_GE(onTheWay, kCycles * 2) << "the moves were seen while they ran";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, FlightFramesX11Test, ::testing::ValuesIn(test::everyDesktop()), test::desktopName);

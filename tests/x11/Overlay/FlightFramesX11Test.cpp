// Every frame the X server shows while the character moves between places.
//
// Without a compositor the screen is whatever the windows' last requests left
// there: a window that changes its size or place before its new picture is
// painted shows something else in between. A second connection grabs the
// screen every few milliseconds while the character moves and each frame is
// checked: the character shows, whole, somewhere on the way from where it was
// to where it goes.

#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include "support/Snapshot.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace brindo;

namespace {

using test::ButtonGuard;
using test::pressAndCarry;
using test::xdotool;

constexpr int kWaitMs = 5000;
using Steady = std::chrono::steady_clock;

// Colours that the character never has: the desktop behind everything and
// the window of another program that covers the top centre.
constexpr quint32 kDesktop = 0x8A9BB0;
constexpr quint32 kCoverColour = 0xC07A50;

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// One grabbed picture of an area of the screen.
struct Frame {
    double ms = 0; // since the grabbing began
    QImage image;
};

// Grabs `area` of the screen (Qt's coordinates) every `interval` on an X
// connection of its own, so that it sees what the server shows between the
// requests of the program under test, until stopped.
class FrameGrabber {
public:
    FrameGrabber(QRect area, std::chrono::milliseconds interval = std::chrono::milliseconds(8))
        : area_(area)
        , start_(Steady::now())
    {
        thread_ = std::thread([this, interval] { run(interval); });
    }
    ~FrameGrabber() { (void)stop(); }
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    QRect area() const { return area_; }
    // Milliseconds since the grabbing began.
    double now() const { return std::chrono::duration<double, std::milli>(Steady::now() - start_).count(); }

    std::vector<Frame> stop()
    {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        return std::move(frames_);
    }

private:
    void run(std::chrono::milliseconds interval)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = rootOf(c);
        auto next = Steady::now();
        while (running_) {
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
                xcb_get_image_reply(c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(area_.x()), qint16(area_.y()),
                        quint16(area_.width()), quint16(area_.height()), ~0U),
                    nullptr),
                &std::free);
            const double ms = now();
            // A 24-bit root comes as 32 bits a pixel, blue first: Qt's RGB32.
            if (reply && xcb_get_image_data_length(reply.get()) >= area_.width() * area_.height() * 4) {
                const QImage view(xcb_get_image_data(reply.get()), area_.width(), area_.height(), area_.width() * 4,
                    QImage::Format_RGB32);
                std::lock_guard lock(mutex_);
                frames_.push_back({ms, view.copy()});
            }
            next += interval;
            std::this_thread::sleep_until(next);
        }
        xcb_disconnect(c);
    }

    const QRect area_;
    const Steady::time_point start_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

// Which of a frame's pixels are the character's.
using Matcher = std::function<bool(QRgb)>;

bool near(QRgb pixel, quint32 colour, int tolerance)
{
    return std::abs(qRed(pixel) - int((colour >> 16) & 0xFF)) <= tolerance
        && std::abs(qGreen(pixel) - int((colour >> 8) & 0xFF)) <= tolerance
        && std::abs(qBlue(pixel) - int(colour & 0xFF)) <= tolerance;
}

// The black of the shape in the notch (and of the black scheme everywhere).
bool isBlack(QRgb pixel)
{
    return qRed(pixel) <= 40 && qGreen(pixel) <= 40 && qBlue(pixel) <= 40;
}

// What the character shows in a frame: the box around its pixels (screen
// coordinates) and how many there are.
struct Seen {
    QRect box;
    int pixels = 0;
};

Seen seen(const Frame& frame, QPoint origin, const Matcher& isCharacter)
{
    Seen result;
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1;
    int bottom = -1;
    const QImage& image = frame.image;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (isCharacter(line[x])) {
                ++result.pixels;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (result.pixels > 0) {
        result.box = QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin);
    }
    return result;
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

QString describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Checks the frames of one move. Frames before the character first shows
// (a launch) do not count; from then on every frame must show it on the way.
struct Verdict {
    int frames = 0;
    QStringList faults;
};

constexpr double kTolerance = 3;
constexpr int kSmallest = 10;

Verdict judge(const std::vector<Frame>& frames, QPoint origin, const std::vector<Leg>& legs,
    const std::function<Matcher(const Frame&)>& matcherFor, const QString& name)
{
    Verdict verdict;
    bool shown = false;
    int saved = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const Seen what = seen(frame, origin, matcherFor(frame));
        if (!shown && what.pixels == 0) {
            continue;
        }
        shown = true;
        ++verdict.frames;
        QString fault;
        if (what.pixels == 0) {
            fault = QStringLiteral("no character");
        } else if (what.box.height() < kSmallest || what.box.width() < kSmallest) {
            fault = QStringLiteral("a sliver %1").arg(describe(what.box));
        } else if (const double off = distanceFromPath(what.box, legs); off > kTolerance) {
            fault = QStringLiteral("the character at %1, %2 px off its way").arg(describe(what.box)).arg(off, 0, 'f', 0);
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

// Every frame of a move, for a person to look at (BRINDO_SNAPSHOT_DIR).
void saveAll(const std::vector<Frame>& frames, const QString& name)
{
    if (qEnvironmentVariableIsEmpty("BRINDO_SNAPSHOT_DIR")) {
        return;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        test::saveSnapshot(frames[i].image, QStringLiteral("x11-flight-%1-%2").arg(name).arg(i, 3, 10, QLatin1Char('0')));
    }
}

// A plain window of another program's kind, in one colour, over the top centre.
class Cover final : public QWidget {
public:
    Cover()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("in the way"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor::fromRgb(kCoverColour));
        setPalette(colours);
        setGeometry(760, 0, 400, 160);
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

class FlightFramesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "needs xdotool";
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        ASSERT_FALSE(windowSystem->isCompositing()) << "the frames are about the screen without a compositor";
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        store->add(QStringLiteral("write intro"), false);
        QCursor::setPos(960, 700);
        // One colour behind everything, none of the character's.
        xcb_connection_t* c = qtConnection();
        const quint32 pixel = kDesktop;
        xcb_change_window_attributes(c, rootOf(c), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c, 0, rootOf(c), 0, 0, 0, 0);
        xcb_flush(c);
    }

    void TearDown() override
    {
        controller.reset();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xcb_connection_t* c = qtConnection();
            const quint32 none = XCB_BACK_PIXMAP_NONE;
            xcb_change_window_attributes(c, rootOf(c), XCB_CW_BACK_PIXMAP, &none);
            xcb_clear_area(c, 0, rootOf(c), 0, 0, 0, 0);
            xcb_flush(c);
        }
    }

    NotchController& make()
    {
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, clock, queue, measurer, windowSystem});
        // As the application does at launch, with the placement restored.
        controller->chosen = GhostPlacement::spot(GhostSpot::notch);
        controller->shownInNotch = true;
        return *controller;
    }

    QRect qt(const Rect& rect) const { return screens.toQt(rect).toRect(); }
    Screen screen() const { return *screens.mainScreen(); }

    // Waits until no move runs and the window has rested on the compact
    // frame for a while: the last frames of a move are on the screen.
    bool settle(NotchController& c)
    {
        QRect last;
        int still = 0;
        return QTest::qWaitFor(
            [&] {
                const QRect now = c.panel().geometry();
                const bool atRest = !c.isMoving() && now == qt(c.compactFrame());
                still = atRest && now == last ? still + 1 : 0;
                last = now;
                return still >= 12;
            },
            kWaitMs);
    }

    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    QtPointer pointer{screens};
    QtTextMeasurer measurer;
    std::shared_ptr<X11WindowSystem> windowSystem;
    std::unique_ptr<TaskStore> store;
    std::unique_ptr<NotchController> controller;
};

// The band along the top of the screen where the character goes between the
// notch and the top-right spot.
const QRect kTopBand(0, 0, 1920, 56);

} // namespace

TEST_F(FlightFramesX11Test, aWindowComingOverTheNotchAndLeavingShowsTheCharacterOnItsWayInEveryFrame)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect notch = qt(c.compactFrame());
    const QRect bead = qt(notchBead(screen()));
    const QRect box = qt(notchBox(screen()));
    const Matcher black = isBlack;

    QStringList faults;
    int frames = 0;
    constexpr int kCycles = 7;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        Cover cover;
        {
            FrameGrabber grabber(kTopBand);
            cover.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, kWaitMs));
            c.setNotchTaken(true);
            ASSERT_TRUE(settle(c));
            const QRect spot = qt(c.compactFrame());
            EXPECT_GT(spot.left(), 1700) << "the top-right spot";
            const std::vector<Frame> out = grabber.stop();
            const Verdict verdict = judge(out, kTopBand.topLeft(), outOfTheNotch(notch, box, bead, spot),
                [&](const Frame&) { return black; }, QStringLiteral("out-%1").arg(cycle));
            faults << verdict.faults;
            frames += verdict.frames;
            if (cycle == 0) {
                saveAll(out, QStringLiteral("out"));
            }

            FrameGrabber back(kTopBand);
            cover.hide();
            QTest::qWait(50);
            c.setNotchTaken(false);
            ASSERT_TRUE(settle(c));
            EXPECT_EQ(qt(c.compactFrame()), notch);
            const std::vector<Frame> in = back.stop();
            const Verdict home = judge(in, kTopBand.topLeft(), intoTheNotch(spot, bead, box, notch),
                [&](const Frame&) { return black; }, QStringLiteral("back-%1").arg(cycle));
            faults << home.faults;
            frames += home.frames;
            if (cycle == 0) {
                saveAll(in, QStringLiteral("back"));
            }
        }
    }
    EXPECT_GT(frames, kCycles * 2 * 10) << "frames were grabbed all along";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FlightFramesX11Test, launchingWhileAWindowCoversTheNotchShowsTheCharacterOnItsWayInEveryFrame)
{
    Cover cover;
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, kWaitMs));
    QTest::qWait(100);

    FrameGrabber grabber(kTopBand);
    NotchController& c = make();
    const QRect notch = qt(c.compactFrame());
    // The watchers start once the first frame is on the screen, and find the notch taken.
    c.panel().whenOnScreen([&c] { c.setNotchTaken(true); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isNotchTaken(); }, kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect spot = qt(c.compactFrame());
    const std::vector<Frame> frames = grabber.stop();
    const Verdict verdict = judge(frames, kTopBand.topLeft(),
        outOfTheNotch(notch, qt(notchBox(screen())), qt(notchBead(screen())), spot),
        [](const Frame&) { return Matcher(isBlack); },
        QStringLiteral("launch"));
    saveAll(frames, QStringLiteral("launch"));
    EXPECT_GT(verdict.frames, 10);
    EXPECT_TRUE(verdict.faults.isEmpty())
        << verdict.faults.size() << " bad frames:\n" << verdict.faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FlightFramesX11Test, droppingOnASpotAndBackOnTheNotchShowsTheCharacterOnItsWayInEveryFrame)
{
    NotchController& c = make();
    // Away from the notch this scheme is mint, so the character is told apart
    // from the drop targets, which are black without a compositor.
    c.setColorway(Colorway::mint);
    constexpr quint32 kMint = 0xCDEFDD;
    const Matcher mint = [](QRgb pixel) { return near(pixel, kMint, 8); };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    ASSERT_TRUE(settle(c));
    const QRect notch = qt(c.compactFrame());
    QStringList faults;

    // Down to the bottom-left spot, let go a little above and right of it: it
    // snaps there and flies the rest of the way.
    {
        const QRect start = c.panel().geometry();
        const QPoint spotCentre(8 + start.width() / 2, 1080 - 8 - start.height() / 2);
        const QPoint letGo = spotCentre + QPoint(110, -70);
        ButtonGuard button;
        ASSERT_TRUE(pressAndCarry(start.center(), letGo - start.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.overlay().highlighted() == GhostSpot::bottomLeft; }, kWaitMs));
        QTest::qWait(250);
        const QRect from = qt(c.compactFrame());
        FrameGrabber grabber(QRect(0, 780, 700, 300));
        QTest::qWait(30);
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        button.held = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.chosen == GhostPlacement::spot(GhostSpot::bottomLeft); }, kWaitMs));
        ASSERT_TRUE(settle(c));
        const QRect spot = qt(c.compactFrame());
        const std::vector<Frame> frames = grabber.stop();
        const Verdict verdict = judge(frames, grabber.area().topLeft(), {{from, spot}},
            [&](const Frame&) { return mint; }, QStringLiteral("drop-spot"));
        saveAll(frames, QStringLiteral("drop-spot"));
        EXPECT_GT(verdict.frames, 10);
        faults << verdict.faults;
    }

    // Back up to the notch, let go below and right of it: the pill shrinks
    // into the bead and the notch shape grows out of the box.
    {
        QTest::qWait(300);
        const QRect start = c.panel().geometry();
        const QPoint letGo = notch.center() + QPoint(90, 60);
        ButtonGuard button;
        ASSERT_TRUE(pressAndCarry(start.center(), letGo - start.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.overlay().highlighted() == GhostSpot::notch; }, kWaitMs));
        QTest::qWait(250);
        const QRect from = qt(c.compactFrame());
        const QRect band(0, 0, 1920, from.bottom() + 24);
        // The drop targets at the top corners tell whether the veil still shows.
        const QRect topLeft = qt(c.dragSpots().at(1).second).translated(-band.topLeft());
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
            intoTheNotch(from, qt(notchBead(screen())), qt(notchBox(screen())), qt(c.compactFrame())), matcherFor,
            QStringLiteral("drop-notch"));
        saveAll(frames, QStringLiteral("drop-notch"));
        EXPECT_GT(verdict.frames, 10);
        faults << verdict.faults;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

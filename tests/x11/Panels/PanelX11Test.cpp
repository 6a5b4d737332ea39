/*
 * Drives Panel windows on a live X server through Qt's xcb platform and checks what they do with
 * raw XCB queries and screen grabs. The small views paint known colours, so a pixel read back can
 * be matched exactly against what was drawn or against the backdrop beneath. The XCB helpers each
 * pair a request with its reply and free the reply however they return. A fixture builds the
 * clock, main queue, animation driver, screens and X11 window system that every panel shares, and
 * skips unless Qt runs on xcb. Every test shares one display: a test that switches workspaces or
 * starts a compositor puts things back, and later tests wait for that.
 */
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/Panel.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"

#include "support/Snapshot.h"
#include "x11/support/FrameGrabber.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace brindo;

namespace {

// Timeout in milliseconds for every exposure, focus and pixel wait below; a wait that runs out
// fails its assertion rather than hanging.
constexpr int kWaitMs = 5000;
const QColor kBackdrop(0x20, 0x40, 0xC0);
const QColor kShapeColour(0x2E, 0x7D, 0x4F);

// Paints a filled ellipse, and optionally a half-transparent band across it.
class ShapeView final : public QWidget {
public:
    // Only the compositor test sets this: an 8-pixel band at half alpha, over which the blended
    // colour is read.
    bool translucentBand = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kShapeColour);
        // The 10-pixel inset leaves the corners unpainted; in a 160x80 panel the ellipse spans x
        // 10..150 and y 10..70, so the pixels at (3,3) and (3,20) lie outside it.
        painter.drawEllipse(QRectF(rect()).adjusted(10, 10, -10, -10));
        if (translucentBand) {
            painter.setBrush(QColor(255, 0, 0, 128));
            painter.drawRect(QRectF(0, 0, width(), 8));
        }
    }
};

// All one translucent colour but for a mark, as a filled panel's content
// is; it keeps where each paint was asked for.
class MarkedView final : public QWidget {
public:
    // Also handed to fillWith, so the server's fill and the view's own painting are the same
    // colour.
    static inline const QColor kFill = QColor::fromRgbF(0, 0, 0, 0.25);
    // In view coordinates; right() is 239, bottom() 139 and center() (139,89), values the clearing
    // test builds its rectangle from.
    QRect mark{40, 40, 200, 100};
    // One entry per paintEvent, so a test can count paints and union their regions.
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Recorded before painting, in widget coordinates, which is what the clearing test
        // compares against.
        painted.push_back(event->region());
        QPainter painter(this);
        painter.fillRect(rect(), kFill);
        painter.fillRect(mark, kShapeColour);
    }
};

// All one colour, which the test changes.
class PlainView final : public QWidget {
public:
    QColor colour = kShapeColour;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

xcb_connection_t* connection()
{
    // Qt's own connection, so requests sent here are ordered with the ones Qt sends for its
    // windows.
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    // The first screen's root window.
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// XCB replies are malloc'd; tying them to std::free frees them on every return path, and a failed
// request gives a null pointer that callers test.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

xcb_atom_t atom(const char* name)
{
    // only_if_exists is 0, so the atom is created if the server lacks it; a failed reply gives
    // XCB_ATOM_NONE.
    auto reply = owned(xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<quint32> cardinal(xcb_window_t window, const char* name)
{
    // Asks for one 32-bit CARDINAL; a missing property or one of another type comes back with
    // fewer than 4 bytes of value and gives nullopt.
    auto reply = owned(xcb_get_property_reply(connection(),
        xcb_get_property(connection(), 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<quint32*>(xcb_get_property_value(reply.get()));
}

bool isViewable(xcb_window_t window)
{
    auto reply = owned(xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr));
    // Viewable needs the window and all its ancestors mapped; an unmapped window or a failed reply
    // gives false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t inputFocus()
{
    auto reply = owned(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

// Position of a child of the root in the stacking order, bottom first.
int stackingIndex(xcb_window_t topLevel)
{
    // The X protocol lists the root's children bottom to top, so the index is the stacking
    // position; a window that is not a direct child of the root gives -1.
    auto reply = owned(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr));
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i) {
        if (children[i] == topLevel) {
            return i;
        }
    }
    return -1;
}

// A round trip: everything sent before has reached the server.
void syncWithServer()
{
    // Any request with a reply would do; the server answers in order, so when this reply arrives
    // every earlier request has been handled.
    free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

// Asks the window manager for another workspace and waits until it is there.
bool switchToDesktop(quint32 desktop)
{
    // An EWMH client message to the root with the substructure masks, the form the window manager
    // listens for; fields other than the desktop index stay zero.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = root();
    event.type = atom("_NET_CURRENT_DESKTOP");
    event.data.data32[0] = desktop;
    xcb_send_event(connection(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
    // Returns false if the root's current-desktop property has not reached the asked-for index
    // within kWaitMs.
    return QTest::qWaitFor([&] { return cardinal(root(), "_NET_CURRENT_DESKTOP") == desktop; }, kWaitMs);
}

// The display is shared by every X11 test: a test that switches workspaces
// puts the first one back however it ends.
class FirstDesktopAtEnd {
public:
    FirstDesktopAtEnd() = default;
    // The result is ignored: this runs while a test unwinds, including after a failed ASSERT
    // returns early.
    ~FirstDesktopAtEnd() { switchToDesktop(0); }
    FirstDesktopAtEnd(const FirstDesktopAtEnd&) = delete;
    FirstDesktopAtEnd& operator=(const FirstDesktopAtEnd&) = delete;
};

QImage grabScreen()
{
    // Window 0 grabs the whole primary screen; the image is in device pixels.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// A solid, ordinary window behind everything, so what a panel lets through
// has a known colour.
class Backdrop final : public QWidget {
public:
    // Frameless and covering the whole primary screen, its background filled from the palette's
    // Window colour.
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kBackdrop);
        setPalette(p);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
    }
};

class PanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other platforms, such as offscreen, have no X connection for the helpers above.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        windowSystem = X11WindowSystem::fromQt();
        // fromQt can give null; the assertion ends the test before any panel is made.
        ASSERT_TRUE(windowSystem);
    }

    std::unique_ptr<Panel> makePanel(const PanelConfiguration& configuration)
    {
        // Every panel of a test shares the fixture's screens and window system.
        return std::make_unique<Panel>(configuration, screens, windowSystem);
    }

    // Members are built in declaration order: the driver takes the clock and queue, the screens
    // take the queue, so those two come first.
    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    std::shared_ptr<X11WindowSystem> windowSystem;
};

} // namespace

TEST_F(PanelX11Test, bypassPanelSitsExactlyOverTheTopBar)
{
    auto panel = makePanel(PanelConfiguration::notchPanel());
    const Rect top = screens.mainScreen()->frame;
    // Frames are in the screens' coordinates, where y grows upward: top.maxY() - 32 with height 32
    // is the screen's top edge, so in X the panel must land at y 0, centred on midX.
    panel->setFrame(Rect(top.midX() - 100, top.maxY() - 32, 200, 32));
    panel->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), kWaitMs));

    const auto id = static_cast<xcb_window_t>(panel->winId());
    auto attributes = owned(xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), id), nullptr));
    ASSERT_TRUE(attributes);
    // Override-redirect keeps the window manager from reparenting or moving it, which is why its
    // position is exact.
    EXPECT_TRUE(attributes->override_redirect);
    // Translating the origin to root coordinates gives where the server actually placed it,
    // whatever Qt believes.
    auto where = owned(xcb_translate_coordinates_reply(connection(),
        xcb_translate_coordinates(connection(), id, root(), 0, 0), nullptr));
    ASSERT_TRUE(where);
    EXPECT_EQ(where->dst_x, top.midX() - 100);
    EXPECT_EQ(where->dst_y, 0);
}

TEST_F(PanelX11Test, managedPanelStaysOnEveryWorkspace)
{
    // An ordinary window stays on its workspace: when it goes, the switch is done.
    QWidget ordinary;
    ordinary.setGeometry(500, 500, 100, 100);
    ordinary.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary, kWaitMs));
    auto card = makePanel(PanelConfiguration::tourCard());
    card->setFrame(Rect(100, 100, 200, 120));
    card->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get(), kWaitMs));
    const auto id = static_cast<xcb_window_t>(card->winId());
    // In EWMH, 0xFFFFFFFF on _NET_WM_DESKTOP means every desktop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardinal(id, "_NET_WM_DESKTOP") == 0xFFFFFFFFu; }, kWaitMs));

    const auto desktops = cardinal(root(), "_NET_NUMBER_OF_DESKTOPS");
    // Checked only after the sticky property, so with a single workspace that part of the test
    // still counts.
    if (!desktops || *desktops < 2) {
        GTEST_SKIP() << "one workspace only";
    }
    // Declared before the first switch so its destructor runs on every exit after it.
    const FirstDesktopAtEnd restoreDesktop;
    ASSERT_TRUE(switchToDesktop(1));
    const auto ordinaryId = static_cast<xcb_window_t>(ordinary.winId());
    // The current-desktop property can change before windows are hidden; the ordinary window
    // unmapping shows the switch has really been carried out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(ordinaryId); }, kWaitMs));
    EXPECT_TRUE(isViewable(id)) << "still shown on the other workspace";
    // Checked here; the destructor then asks for the same desktop again.
    ASSERT_TRUE(switchToDesktop(0));
}

TEST_F(PanelX11Test, higherLevelsStayAboveLowerOnes)
{
    auto bubble = makePanel(PanelConfiguration::speechBubble());
    auto pill = makePanel(PanelConfiguration::messagePill());
    auto toast = makePanel(PanelConfiguration::undoToast());
    bubble->setFrame(Rect(100, 500, 100, 40));
    pill->setFrame(Rect(150, 500, 100, 40));
    toast->setFrame(Rect(200, 500, 100, 40));
    // Ordered front first, yet expected above the other two, because its level is higher.
    bubble->orderFront();
    pill->orderFront();
    toast->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast.get(), kWaitMs));
    // Makes sure every restack request has been processed before the tree is read.
    syncWithServer();

    const int bubbleIndex = stackingIndex(static_cast<xcb_window_t>(bubble->winId()));
    const int pillIndex = stackingIndex(static_cast<xcb_window_t>(pill->winId()));
    const int toastIndex = stackingIndex(static_cast<xcb_window_t>(toast->winId()));
    EXPECT_GT(toastIndex, pillIndex) << "the last of a level ordered front is on top of it";
    EXPECT_GT(bubbleIndex, toastIndex) << "the pop-up level stays above the status level";
}

TEST_F(PanelX11Test, keyPanelHandsFocusBackToTheWindowThatHadIt)
{
    QWidget editor;
    editor.setGeometry(300, 300, 300, 200);
    editor.show();
    // The editor must be active first so there is a window for the panel to hand focus back to.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, kWaitMs));

    auto overlay = makePanel(PanelConfiguration::notchPanel());
    int resigned = 0;
    overlay->onResignKey = [&] { ++resigned; };
    overlay->setFrame(Rect(800, 1000, 300, 60));
    overlay->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get(), kWaitMs));
    // A panel refuses to become key until setAllowsKey(true).
    EXPECT_FALSE(overlay->makeKey()) << "not while editing is not allowed";

    overlay->setAllowsKey(true);
    ASSERT_TRUE(overlay->makeKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isKey(); }, kWaitMs));
    // Key means the server's input focus is the panel's own X window.
    EXPECT_EQ(inputFocus(), static_cast<xcb_window_t>(overlay->winId()));

    overlay->resignKey();
    // Focus goes back to the window that had it before; onResignKey fires exactly once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isActiveWindow(); }, kWaitMs));
    EXPECT_FALSE(overlay->isKey());
    EXPECT_EQ(resigned, 1);
}

TEST_F(PanelX11Test, hoverFollowsThePointer)
{
    auto pill = makePanel(PanelConfiguration::messagePill());
    pill->setContentView(new ShapeView);
    const Rect frame(400, 600, 160, 60);
    pill->setFrame(frame);
    pill->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.get(), kWaitMs));
    std::vector<bool> changes;
    // Set after exposure, so only the pointer moves made below are recorded.
    pill->onHoverChange = [&](bool inside) { changes.push_back(inside); };

    // toQt converts from the screens' coordinates to Qt's global ones.
    QCursor::setPos(screens.toQt(frame.center()).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == std::vector<bool>{true}; }, kWaitMs));
    // Outside the frame, 100 units beyond its maxY edge.
    QCursor::setPos(screens.toQt(Point{frame.center().x, frame.maxY() + 100}).toPoint());
    // Exact sequences are compared, so a repeated enter or leave would fail the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == std::vector<bool>{true, false}; }, kWaitMs));
}

TEST_F(PanelX11Test, withoutACompositorThePanelIsCutToItsShape)
{
    // No compositor may be running; the compositor test waits for its own to exit for this reason.
    ASSERT_FALSE(windowSystem->isCompositing());
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, kWaitMs));
    auto pill = makePanel(PanelConfiguration::messagePill());
    pill->setContentView(new ShapeView);
    pill->setFrame(Rect(400, 600, 160, 80));
    pill->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.get(), kWaitMs));
    EXPECT_TRUE(pill->cutsToShape());

    const QRect where = pill->geometry();
    QImage shot;
    // Polled, because the shape and the paint reach the screen after the exposure.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shot = grabScreen();
        return QColor(shot.pixel(where.center())) == kShapeColour;
    }, kWaitMs));
    // A 40-pixel margin keeps the surroundings in the saved image.
    test::saveSnapshot(shot.copy(where.adjusted(-40, -40, 40, 40)), "x11-panel-without-compositor");
    // (3,3) is outside the 10-pixel-inset ellipse, so with the window cut to its shape the
    // backdrop shows there.
    EXPECT_EQ(QColor(shot.pixel(where.topLeft() + QPoint(3, 3))), kBackdrop) << "outside the shape shows what lies beneath";
}

TEST_F(PanelX11Test, withACompositorThePanelBlends)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty()) {
        GTEST_SKIP() << "no xcompmgr";
    }
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, kWaitMs));
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted());
    // Waits until the window system itself sees the compositor, not just until the process has
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowSystem->isCompositing(); }, kWaitMs));

    auto pill = makePanel(PanelConfiguration::messagePill());
    auto* view = new ShapeView;
    view->translucentBand = true;
    pill->setContentView(view);
    pill->setFrame(Rect(400, 600, 160, 80));
    pill->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.get(), kWaitMs));
    EXPECT_FALSE(pill->cutsToShape());
    // With blending there is nothing to cut, so the shape region is empty.
    EXPECT_TRUE(pill->shape().isEmpty());

    const QRect where = pill->geometry();
    QImage shot;
    const bool settled = QTest::qWaitFor([&] {
        shot = grabScreen();
        return QColor(shot.pixel(where.center())) == kShapeColour
            && QColor(shot.pixel(where.topLeft() + QPoint(3, 20))) == kBackdrop;
    }, kWaitMs);
    // Saved before the expectations, so a failure still leaves an image to inspect.
    test::saveSnapshot(shot.copy(where.adjusted(-40, -40, 40, 40)), "x11-panel-with-compositor");
    EXPECT_TRUE(settled) << "the shape shows, and the transparent corners show the backdrop";
    // (3,3) is in the band and outside the ellipse, so it is half-alpha red over the backdrop;
    // loose thresholds allow for rounding in the blend.
    const QColor band(shot.pixel(where.topLeft() + QPoint(3, 3)));
    EXPECT_GT(band.red(), 90) << "half of the red band ...";
    EXPECT_GT(band.blue(), 60) << "... over half of the backdrop";

    // terminate() asks the process to exit; waitForFinished then blocks until it has.
    compositor.terminate();
    compositor.waitForFinished();
    // The next test shares the display and expects no compositor: gone, not just asked to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowSystem->isCompositing(); }, kWaitMs));
}

// The X server fills a filled panel's window, and of its content only the
// drawn area is drawn, with the mapping. The server's exposures of that
// mapping need nothing more; what it fills afresh later (where another
// window went away from over the panel, say) is drawn again, and no more.
TEST_F(PanelX11Test, aFilledPanelDrawsAgainWhatTheServerFillsAfreshAndNothingElse)
{
    // A compositor of an earlier test may still be on its way out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowSystem->isCompositing(); }, kWaitMs));
    // Gives the cleared veil a known colour underneath.
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, kWaitMs));
    auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
    auto* view = new MarkedView;
    panel->setContentView(view);
    // The outline is the panel's whole rectangle, so nothing is cut away.
    panel->setOutline([panel = panel.get()] {
        QPainterPath whole;
        whole.addRect(QRectF(panel->rect()));
        return whole;
    });
    // The server fills the window with kFill, and only the mark is left for the view to draw.
    panel->fillWith(MarkedView::kFill, [view] { return QRegion(view->mark); });
    panel->setFrame(Rect(300, 300, 400, 300));
    panel->orderFront();
    // Read before the event loop has run, so any paint here was made as part of mapping.
    ASSERT_FALSE(view->painted.empty()) << "drawn with the mapping";
    const size_t withTheMapping = view->painted.size();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), kWaitMs));
    // Everything the mapping made the server send has come and been handled.
    syncWithServer();
    // Extra time for late exposures; any paint caused by them would raise the count.
    QTest::qWait(200);
    EXPECT_EQ(view->painted.size(), withTheMapping) << "the mapping's exposures drew it all again";

    const QRect where = panel->geometry();
    // X coordinates are device pixels and Qt's logical ones, so every value sent to the server or
    // read from a grab is scaled by this ratio.
    const double ratio = panel->devicePixelRatioF();
    // The server fills the mark's right half and some veil beyond it afresh,
    // as it does where another window goes away from over the panel.
    const QRect cleared(view->mark.center().x(), view->mark.top() - 20, view->mark.width(), 60);
    const size_t beforeFilling = view->painted.size();
    // exposures = 1 makes the server send Expose events for the cleared area, as it does when a
    // covering window goes away.
    xcb_clear_area(connection(), 1, static_cast<xcb_window_t>(panel->winId()), qint16(qRound(cleared.x() * ratio)),
        qint16(qRound(cleared.y() * ratio)), quint16(qRound(cleared.width() * ratio)),
        quint16(qRound(cleared.height() * ratio)));
    xcb_flush(connection());

    ASSERT_TRUE(QTest::qWaitFor([&] { return view->painted.size() > beforeFilling; }, kWaitMs))
        << "what the server filled afresh was not drawn again";
    QRegion drawnAgain;
    // The union of every paint since the clear, so a single stray rectangle anywhere shows up in
    // the difference.
    for (size_t i = beforeFilling; i < view->painted.size(); ++i) {
        drawnAgain += view->painted[i];
    }
    EXPECT_TRUE((drawnAgain - cleared.intersected(view->mark)).isEmpty())
        << "only where it filled the drawn area afresh, not " << drawnAgain.boundingRect().x() << ','
        << drawnAgain.boundingRect().y() << ' ' << drawnAgain.boundingRect().width() << 'x'
        << drawnAgain.boundingRect().height();
    // A logical point on screen, scaled by ratio when read from the device-pixel grab.
    const QPoint refilledMark = where.topLeft() + QPoint(view->mark.right() - 10, view->mark.center().y());
    QImage shot;
    const bool shown = QTest::qWaitFor([&] {
        shot = grabScreen();
        return QColor(shot.pixel(refilledMark * ratio)) == kShapeColour;
    }, kWaitMs);
    // Copies the panel's area in device pixels.
    test::saveSnapshot(shot.copy(QRect(where.topLeft() * ratio, where.size() * ratio)), "x11-filled-panel-filled-afresh");
    EXPECT_TRUE(shown) << "the mark shows again where the server filled it";
}

// Just before the main thread is held (a save waiting on another program),
// whatever the panels' windows are behind on reaches the screen: a window
// mapped in this turn of the main loop, and a paint asked for in it. Read
// off the screen while the thread waits without its event loop.
TEST_F(PanelX11Test, drawnPendingNowThePanelsAreOnTheScreenWhileTheMainThreadWaits)
{
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, kWaitMs));
    // Distinct colours, so a pixel tells whether the old or the new paint reached the screen.
    const QColor before(0xC0, 0x30, 0x20);
    const QColor after(0xE0, 0xC0, 0x20);
    auto steady = makePanel(PanelConfiguration::undoToast());
    auto* steadyView = new PlainView;
    steadyView->colour = before;
    steady->setContentView(steadyView);
    steady->setFrame(Rect(300, 600, 160, 40));
    steady->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(steady.get(), kWaitMs));
    // Lets the first paint settle on screen, so a later match cannot come from it.
    QTest::qWait(200);

    steadyView->colour = after;
    // update() only schedules a paint; the event loop does not run again before drawPendingNow, so
    // it is still pending there.
    steadyView->update();
    auto mapped = makePanel(PanelConfiguration::messagePill());
    mapped->setContentView(new PlainView);
    mapped->setFrame(Rect(600, 600, 160, 40));
    mapped->orderFront();
    // Called in the same turn of the main loop as the update and the mapping, with no event
    // processing in between.
    Panel::drawPendingNow();

    // A predicate for a grab: every pixel at least 4 pixels in from the edge must lie within 8 of
    // the colour's RGB, with alpha masked off.
    const auto shows = [](const QColor& colour) {
        return [colour](const QImage& image) {
            for (int y = 4; y < image.height() - 4; ++y) {
                for (int x = 4; x < image.width() - 4; ++x) {
                    if (!test::near(image.pixel(x, y), colour.rgb() & 0xFFFFFF, 8)) {
                        return false;
                    }
                }
            }
            return true;
        };
    };
    // Converts a logical rectangle to device pixels; toAlignedRect rounds outward to whole pixels.
    const auto device = [](const QRect& r) {
        const qreal ratio = qGuiApp->devicePixelRatio();
        return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    };
    // The main thread waits here as in a save, its event loop not running.
    test::FrameGrabber steadyGrabber(device(steady->geometry()));
    // Gives up after two seconds; only drawPendingNow could have drawn the new colour by then.
    EXPECT_TRUE(steadyGrabber.waitFor(shows(after), std::chrono::seconds(2))) << "the paint asked for";
    test::FrameGrabber mappedGrabber(device(mapped->geometry()));
    // PlainView defaults to kShapeColour, which is why that is the colour expected for the panel
    // just mapped.
    EXPECT_TRUE(mappedGrabber.waitFor(shows(kShapeColour), std::chrono::seconds(2))) << "the window just mapped";
}

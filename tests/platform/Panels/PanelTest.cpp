/*
 * Tests Panel, a frameless translucent tool window whose frame is measured up from the primary
 * screen's bottom and turned into Qt geometry. Each test builds panels on the fixture's fake
 * screens and FakeWindowSystem, which records what it is asked to present (place, picture and cut
 * together), draw, fill and restore focus to; animation time moves by hand through the manual
 * queue. Holds and PresentTogether scopes put moves off until they end. Without a compositor
 * panels are cut to what they paint or outline, and filled panels are painted by the window
 * system, with only their drawn area drawn.
 */
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"

#include "support/Snapshot.h"

#include <QBackingStore>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

using namespace brindo;

namespace {

// Content that paints a filled ellipse or a rectangle, nothing around it.
class ShapeView final : public QWidget {
public:
    // Chooses the ellipse or the rectangle; tests flip it and repaint to change the shape.
    bool round = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2E, 0x7D, 0x4F));
        // A 10-pixel margin stays transparent on every side. For 120 by 80 the ellipse spans 10 to
        // 110 across and 10 to 70 down, so (5, 40) lies in the margin and (12, 12) in a corner
        // only the rectangle fills.
        const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
        if (round) {
            painter.drawEllipse(inner);
        } else {
            painter.drawRect(inner);
        }
    }
};

// Content that is all one translucent colour but for a mark: what a filled
// panel draws only where the mark is.
class MarkedView final : public QWidget {
public:
    // Black at 18 percent opacity; pictures hold it premultiplied, which is why tests compare
    // against qPremultiply of it.
    static inline const QColor kFill = QColor::fromRgbF(0, 0, 0, 0.18);
    static inline const QColor kMark = QColor(0xC0, 0x30, 0x20);
    // The only part that differs from the fill; tests measure drawn regions against it.
    QRect mark{40, 30, 60, 20};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kFill);
        painter.fillRect(mark, kMark);
    }
};

// Where the window system was asked to draw, in the panel's own pixels.
QRegion drawnRegion(const std::vector<FakeWindowSystem::Drawn>& drawn)
{
    // Unites the rectangle of each drawn piece, so a test compares where drawing went however it
    // was split into pieces.
    QRegion region;
    for (const FakeWindowSystem::Drawn& d : drawn) {
        region += QRect(d.at, d.picture.size());
    }
    return region;
}

class PanelTest : public ::testing::Test {
protected:
    // A fixed override keeps the machine's environment and desktop out of these tests; TearDown
    // clears it for the tests after.
    void SetUp() override { ReduceMotion::setOverride(false); }
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    std::unique_ptr<Panel> makePanel(const PanelConfiguration& configuration)
    {
        return std::make_unique<Panel>(configuration, screens, windowSystem);
    }

    ManualMainQueue queue;
    // The one queue serves as both of the driver's arguments; tests move time by calling
    // queue.advance.
    AnimationDriver driver{queue, queue};
    // The numbers below put this screen's height at 982: a frame at y 400 with height 40 lies at
    // Qt y 982 - 440.
    FakeScreens screens{{FakeScreens::notchedScreen()}};
    // Shared with every panel made; tests switch compositing and presents on it and read its
    // records.
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
};

} // namespace

TEST_F(PanelTest, everyPanelIsAFramelessTranslucentToolWindow)
{
    struct Case {
        PanelConfiguration configuration;
        bool bypass;
        bool transparentForInput;
        bool refusesFocus;
    };
    // Only the tour card and the plain floating configuration leave the window manager in charge;
    // only the drag target overlay and the speech bubble let input through; only the last, with
    // KeyPolicy::always, accepts focus.
    const Case cases[] = {
        {PanelConfiguration::notchPanel(), true, false, true},
        {PanelConfiguration::messagePill(), true, false, true},
        {PanelConfiguration::undoToast(), true, false, true},
        {PanelConfiguration::dragTargetOverlay(), true, true, true},
        {PanelConfiguration::speechBubble(), true, true, true},
        {PanelConfiguration::tourCard(), false, false, true},
        {{PanelLevel::floating, false, false, KeyPolicy::always}, false, false, false},
    };
    for (const Case& c : cases) {
        auto panel = makePanel(c.configuration);
        const Qt::WindowFlags flags = panel->windowFlags();
        // The type bits must be exactly Tool, not merely include it.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(flags.testFlag(Qt::X11BypassWindowManagerHint), c.bypass);
        EXPECT_EQ(flags.testFlag(Qt::WindowTransparentForInput), c.transparentForInput);
        EXPECT_EQ(flags.testFlag(Qt::WindowDoesNotAcceptFocus), c.refusesFocus);
        EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    }
    EXPECT_EQ(PanelConfiguration::speechBubble().level, PanelLevel::popUpMenu);
    EXPECT_EQ(PanelConfiguration::tourCard().level, PanelLevel::floating);
    EXPECT_EQ(PanelConfiguration::undoToast().level, PanelLevel::status);
}

TEST_F(PanelTest, frameInScreenSpaceBecomesQtGeometry)
{
    auto panel = makePanel(PanelConfiguration::notchPanel());
    auto* content = new QWidget;
    panel->setContentView(content);
    // y 900 with height 50.4 lies 982 - 900 - 50.4 = 31.6 from the top, which rounds to 32, and
    // the height rounds to 50.
    panel->setFrame(Rect(100, 900, 200, 50.4));
    EXPECT_EQ(panel->geometry(), QRect(100, 32, 200, 50)) << "y flipped from the notched screen's top";
    // The frame keeps its fraction; only the Qt geometry is rounded.
    EXPECT_EQ(panel->frame(), Rect(100, 900, 200, 50.4));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 50)) << "content fills the panel";
}

// Frames are measured up from the primary screen's bottom: when that edge
// moves, a window shown or hidden goes where its frame now lies, also when
// its owner sets the same frame again; one never placed stays unplaced.
TEST_F(PanelTest, aChangeOfThePrimaryScreensHeightMovesTheWindowToWhereItsFrameNowIs)
{
    // On this screen 1080 high, a frame at y 8 with height 30 lies at 1080 - 8 - 30 = 1042.
    screens.setScreens({FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25)});
    auto shown = makePanel(PanelConfiguration::notchPanel());
    shown->setContentView(new QWidget);
    shown->setFrame(Rect(8, 8, 200, 30));
    shown->orderFront();
    auto hidden = makePanel(PanelConfiguration::messagePill());
    hidden->setFrame(Rect(1700, 8, 200, 30));
    auto unplaced = makePanel(PanelConfiguration::undoToast());
    const QRect unplacedGeometry = unplaced->geometry();
    ASSERT_EQ(shown->geometry(), QRect(8, 1042, 200, 30));

    // Now 720 - 8 - 30 = 682, for the shown and the hidden panel alike.
    screens.setScreens({FakeScreens::plainScreen(Rect(0, 0, 1280, 720), 25)});
    EXPECT_EQ(shown->geometry(), QRect(8, 682, 200, 30)) << "still 8 above the bottom edge";
    EXPECT_EQ(hidden->geometry(), QRect(1700, 682, 200, 30));
    EXPECT_EQ(unplaced->geometry(), unplacedGeometry);
    // The same frame set again leaves it at 682, where that frame now lies.
    shown->setFrame(Rect(8, 8, 200, 30));
    EXPECT_EQ(shown->geometry(), QRect(8, 682, 200, 30));
}

TEST_F(PanelTest, frameAnimationRunsOnTheDriver)
{
    auto panel = makePanel(PanelConfiguration::messagePill());
    panel->setFrame(Rect(0, 500, 100, 40));
    int completions = 0;
    // Linear over one second, from (0, 500, 100, 40) to (200, 300, 300, 40).
    panel->animateFrame(Rect(200, 300, 300, 40), Animation::linear(1.0), [&] { ++completions; });
    EXPECT_EQ(panel->targetFrame(), Rect(200, 300, 300, 40));
    // Nothing moves until the driver ticks.
    EXPECT_EQ(panel->frame(), Rect(0, 500, 100, 40));
    // The extra 1e-9 puts the tick just past half-way, where x is 100, y 400 and width 200, so Qt
    // y is 982 - 400 - 40.
    queue.advance(0.5 + 1e-9);
    EXPECT_EQ(panel->geometry(), QRect(100, 982 - 440, 200, 40));
    queue.advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(panel->frame(), Rect(200, 300, 300, 40));
    // Once finished, the driver stops ticking and the completion does not run again.
    queue.advance(1);
    EXPECT_FALSE(driver.isTicking());
    EXPECT_EQ(completions, 1);
}

TEST_F(PanelTest, alphaIsWindowOpacity)
{
    auto panel = makePanel(PanelConfiguration::undoToast());
    panel->setAlpha(0);
    EXPECT_EQ(panel->windowOpacity(), 0);
    panel->animateAlpha(1, Animation::easeOut(0.2));
    queue.advance(0.1 + 1e-9);
    // Ease-out makes most of the change early, so half the time gives more than half the opacity.
    EXPECT_GT(panel->windowOpacity(), 0.5);
    EXPECT_LT(panel->windowOpacity(), 1);
    queue.advance(0.2);
    EXPECT_EQ(panel->windowOpacity(), 1);
}

TEST_F(PanelTest, withoutACompositorAFadedPanelLeavesTheScreen)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::undoToast());
    panel->setFrame(Rect(10, 10, 100, 40));
    panel->orderFront();
    EXPECT_TRUE(panel->isVisible());
    // Without a compositor, alpha 0.3 unmaps the window, but it stays ordered in.
    panel->setAlpha(0.3);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->isOrderedIn());
    panel->animateAlpha(1, Animation::linear(1));
    // Just past half of a linear fade from 0.3 to 1 the alpha is about 0.65, and the window is
    // mapped again.
    queue.advance(0.5 + 1e-9);
    EXPECT_TRUE(panel->isVisible()) << "back once past the middle of the fade";
    panel->orderOut();
    // orderOut takes it off the screen and out of the order too.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->isOrderedIn());
}

TEST_F(PanelTest, withoutACompositorThePanelIsCutToWhatItPaints)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::messagePill());
    auto* view = new ShapeView;
    panel->setContentView(view);
    panel->setFrame(Rect(100, 500, 120, 80));
    panel->orderFront();
    // The cut is the painted pixels: inside the ellipse, not its corners or the transparent
    // margin.
    EXPECT_TRUE(panel->cutsToShape());
    EXPECT_TRUE(panel->shape().contains(QPoint(60, 40)));
    EXPECT_FALSE(panel->shape().contains(QPoint(12, 12))) << "outside the ellipse";
    EXPECT_FALSE(panel->shape().contains(QPoint(5, 40))) << "the transparent margin";
    // The test asserts nothing about the saved picture.
    test::saveSnapshot(test::render(*panel), "panel-cut-to-shape");

    view->round = false;
    view->update();
    // The new shape comes only once the repaint has run on the event loop, which qWaitFor turns
    // for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->shape().contains(QPoint(12, 12)); }, 2000))
        << "the shape follows the next repaint";
    EXPECT_FALSE(panel->shape().contains(QPoint(5, 40)));
}

// A shown panel that moves or changes its size hands the window system the
// new place and the picture drawn for it in one piece, and without a
// compositor the cut for that picture too; it never moves first and paints
// later.
TEST_F(PanelTest, aShownPanelMovesWithItsPictureAndCutInOnePiece)
{
    struct Case {
        const char* name;
        bool compositing;
        bool shown;
        bool presents;
        bool expectPresented;
    };
    // A presentation is expected only for a shown panel with presents set; compositing decides
    // only whether its cut is empty.
    const Case cases[] = {
        {"cut to shape and shown", false, true, true, true},
        {"blended by a compositor: uncut", true, true, true, true},
        {"not on the screen: nothing to keep in step", false, false, true, false},
        {"the window system cannot: the toolkit moves it", false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        windowSystem->compositing = k.compositing;
        windowSystem->presents = k.presents;
        windowSystem->presented.clear();
        auto panel = makePanel(PanelConfiguration::messagePill());
        panel->setContentView(new ShapeView);
        panel->setFrame(Rect(100, 500, 120, 80));
        if (k.shown) {
            panel->orderFront();
        }
        // Records are cleared for each case, and ordering a panel in must add none.
        ASSERT_TRUE(windowSystem->presented.empty()) << "showing is no move";

        const Rect moved(300, 400, 160, 60);
        panel->setFrame(moved);
        // screens.toQt turns the frame into the geometry a presentation must carry.
        const QRect geometry = screens.toQt(moved).toRect();
        EXPECT_EQ(panel->geometry(), geometry) << "the toolkit's geometry follows either way";
        if (!k.expectPresented) {
            EXPECT_TRUE(windowSystem->presented.empty());
            continue;
        }
        ASSERT_EQ(windowSystem->presented.size(), 1u);
        const FakeWindowSystem::Presented& p = windowSystem->presented.front();
        EXPECT_EQ(p.window, panel.get());
        EXPECT_EQ(p.geometry, geometry);
        // Drawn at 160 by 60, whose centre (80, 30) lies in the ellipse and (3, 3) in the margin.
        ASSERT_EQ(p.picture.size(), QSize(160, 60)) << "drawn for the new size";
        EXPECT_EQ(qAlpha(p.picture.pixel(80, 30)), 255) << "the ellipse";
        EXPECT_EQ(qAlpha(p.picture.pixel(3, 3)), 0) << "the transparent margin";
        if (k.compositing) {
            EXPECT_TRUE(p.shape.isEmpty()) << "nothing to cut";
        } else {
            EXPECT_TRUE(p.shape.contains(QPoint(80, 30)));
            EXPECT_FALSE(p.shape.contains(QPoint(12, 12))) << "cut to the new ellipse";
        }
        // The panel's shape is the cut that went with the picture.
        EXPECT_EQ(panel->shape(), p.shape);

        // Same size, new place: still presented, as a second record.
        panel->setFrame(Rect(500, 400, 160, 60));
        EXPECT_EQ(windowSystem->presented.size(), 2u) << "a move alone too";
        panel->setFrame(Rect(500, 400, 160, 60));
        EXPECT_EQ(windowSystem->presented.size(), 2u) << "the same frame again changes nothing";
    }
}

// Drawn now, a shown panel goes to the window system as it stands, where it
// is: its picture with its cut in one piece, or, where the window system
// cannot do that, the cut and then the picture into the window. A panel off
// the screen, faded out without a compositor included, is not drawn.
TEST_F(PanelTest, drawnNowAShownPanelReachesTheWindowSystemAsItStands)
{
    struct Case {
        const char* name;
        bool compositing;
        bool ordered;
        double alpha;
        bool presents;
        bool expectPresented;
        bool expectDrawn;
    };
    // A compositor shows even a panel at alpha 0, so it is presented; without one, alpha 0.2 keeps
    // the panel off the screen and nothing goes out. Where presents is off, the cut is set and
    // then the whole picture drawn at the origin.
    const Case cases[] = {
        {"cut to shape", false, true, 1, true, true, false},
        {"blended by a compositor: uncut", true, true, 1, true, true, false},
        {"blended, still transparent: it shows", true, true, 0, true, true, false},
        {"the window system cannot move it so: drawn into it", false, true, 1, false, false, true},
        {"not on the screen", false, false, 1, true, false, false},
        {"faded out without a compositor", false, true, 0.2, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        windowSystem->compositing = k.compositing;
        windowSystem->presents = k.presents;
        auto panel = makePanel(PanelConfiguration::messagePill());
        panel->setContentView(new ShapeView);
        panel->setFrame(Rect(100, 500, 120, 80));
        panel->setAlpha(k.alpha);
        if (k.ordered) {
            panel->orderFront();
        }
        // Cleared after setup, so only drawNow's calls remain.
        windowSystem->presented.clear();
        windowSystem->drawn.clear();

        panel->drawNow();
        const QRect geometry = screens.toQt(Rect(100, 500, 120, 80)).toRect();
        if (k.expectPresented) {
            ASSERT_EQ(windowSystem->presented.size(), 1u);
            const FakeWindowSystem::Presented& p = windowSystem->presented.front();
            EXPECT_EQ(p.window, panel.get());
            EXPECT_EQ(p.geometry, geometry) << "where it is";
            ASSERT_EQ(p.picture.size(), QSize(120, 80));
            EXPECT_EQ(qAlpha(p.picture.pixel(60, 40)), 255) << "the ellipse";
            EXPECT_EQ(qAlpha(p.picture.pixel(3, 3)), 0) << "the transparent margin";
            // With a compositor the shape is empty and contains no point; without one it holds the
            // ellipse's centre.
            EXPECT_EQ(p.shape.isEmpty(), k.compositing);
            EXPECT_EQ(p.shape.contains(QPoint(60, 40)), !k.compositing);
            EXPECT_FALSE(p.shape.contains(QPoint(12, 12))) << "cut to the ellipse";
            EXPECT_EQ(panel->shape(), p.shape);
        } else {
            EXPECT_TRUE(windowSystem->presented.empty());
        }
        if (k.expectDrawn) {
            ASSERT_EQ(windowSystem->drawn.size(), 1u);
            const FakeWindowSystem::Drawn& d = windowSystem->drawn.front();
            EXPECT_EQ(d.window, panel.get());
            // At the origin and of the panel's whole size.
            EXPECT_EQ(d.at, QPoint(0, 0));
            ASSERT_EQ(d.picture.size(), QSize(120, 80)) << "all of it";
            EXPECT_EQ(qAlpha(d.picture.pixel(60, 40)), 255);
            EXPECT_TRUE(panel->shape().contains(QPoint(60, 40)));
            EXPECT_FALSE(panel->shape().contains(QPoint(12, 12))) << "cut first";
        } else {
            EXPECT_TRUE(windowSystem->drawn.empty());
        }
    }
}

// Content that counts its paints.
class CountingView final : public QWidget {
public:
    // Counts paint events, so tests can tell whether the toolkit painted.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(0x2E, 0x7D, 0x4F));
    }
};

// Before the main thread is held, every shown panel's window catches up with
// its content without the main loop: one just mapped, which the toolkit
// paints only once the window system says it shows, is drawn through the
// window system, and a paint the toolkit was asked for is made at once. A
// panel with nothing pending is left alone, and a panel off the screen too.
TEST_F(PanelTest, drawnPendingNowEveryShownPanelCatchesUpAndNoOtherIsTouched)
{
    windowSystem->compositing = false;
    auto mapped = makePanel(PanelConfiguration::messagePill());
    auto* mappedView = new CountingView;
    mapped->setContentView(mappedView);
    mapped->setFrame(Rect(100, 500, 120, 80));
    auto steady = makePanel(PanelConfiguration::undoToast());
    auto* steadyView = new CountingView;
    steady->setContentView(steadyView);
    steady->setFrame(Rect(300, 500, 120, 30));
    auto away = makePanel(PanelConfiguration::undoToast());
    auto* awayView = new CountingView;
    away->setContentView(awayView);
    away->setFrame(Rect(500, 500, 120, 30));
    steady->orderFront();
    // The steady panel is exposed and its events handled, so nothing of it is pending; records and
    // paint count are taken after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(steady.get()));
    QCoreApplication::processEvents();
    windowSystem->presented.clear();
    windowSystem->drawn.clear();
    const int steadyPaints = steadyView->paints;

    // Mapped in this turn of the main loop, which ends in a wait.
    mapped->orderFront();
    ASSERT_TRUE(mapped->isVisible());
    // Static: it looks at every panel at once.
    Panel::drawPendingNow();
    ASSERT_EQ(windowSystem->presented.size(), 1u) << "only the panel that was behind";
    const FakeWindowSystem::Presented& p = windowSystem->presented.front();
    EXPECT_EQ(p.window, mapped.get());
    EXPECT_EQ(p.geometry, mapped->geometry());
    ASSERT_EQ(p.picture.size(), QSize(120, 80));
    EXPECT_EQ(p.picture.pixelColor(60, 40), QColor(0x2E, 0x7D, 0x4F)) << "its picture";
    EXPECT_EQ(steadyView->paints, steadyPaints) << "nothing pending, nothing painted";
    EXPECT_EQ(awayView->paints, 0);

    // Asked to paint, in the same turn: painted now.
    QCoreApplication::processEvents();
    windowSystem->presented.clear();
    const int paintsBefore = steadyView->paints;
    // update only asks for a paint; drawPendingNow makes it now, through the toolkit rather than a
    // presentation.
    steadyView->update();
    Panel::drawPendingNow();
    EXPECT_GT(steadyView->paints, paintsBefore);
    EXPECT_TRUE(windowSystem->presented.empty()) << "the toolkit's own paint";
    // This panel was never ordered in, so its pending paint is not made.
    awayView->update();
    Panel::drawPendingNow();
    EXPECT_EQ(awayView->paints, 0);
    EXPECT_TRUE(windowSystem->presented.empty());
}

// Whether anything of a panel is to be seen: ordered in, heading for some
// opacity, and not cut to nothing by its outline.
TEST_F(PanelTest, showsAnythingOnlyWhereSomethingOfItIsToBeSeen)
{
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "composited" : "cut to shape");
        windowSystem->compositing = compositing;
        auto panel = makePanel(PanelConfiguration::messagePill());
        panel->setContentView(new ShapeView);
        panel->setFrame(Rect(100, 500, 120, 80));
        bool outlined = false;
        // An empty path until outlined is set: an outline of nothing cuts the window to nothing.
        panel->setOutline([&outlined](const QSize& size) {
            QPainterPath path;
            if (outlined) {
                path.addEllipse(QRectF(QPointF(), size));
            }
            return path;
        });
        EXPECT_FALSE(panel->showsAnything()) << "not ordered in";
        panel->orderFront();
        EXPECT_FALSE(panel->showsAnything()) << "cut to nothing";
        outlined = true;
        // The panel asks the outline again only when told it changed.
        panel->outlineChanged();
        EXPECT_TRUE(panel->showsAnything());
        // No time passes, so the opacity is still 1; the target of 0 alone makes it show nothing.
        panel->animateAlpha(0, Animation::linear(0.2));
        EXPECT_FALSE(panel->showsAnything()) << "fading out";
        panel->animateAlpha(1, Animation::linear(0.2));
        EXPECT_TRUE(panel->showsAnything()) << "fading in";
        panel->orderOut();
        EXPECT_FALSE(panel->showsAnything());
    }
}

// A filled panel drawn now draws its drawn area, as when asked to draw it.
TEST_F(PanelTest, drawnNowAFilledPanelDrawsItsDrawnArea)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
    auto* view = new MarkedView;
    panel->setContentView(view);
    // The fill colour is the content's own background, so only the region the callback returns
    // needs drawing.
    panel->fillWith(MarkedView::kFill, [view] { return QRegion(view->mark); });
    panel->setFrame(Rect(0, 0, 1200, 800));
    panel->orderFront();
    ASSERT_TRUE(panel->isVisible());
    windowSystem->drawn.clear();
    windowSystem->presented.clear();

    panel->drawNow();
    // Only the mark, though the panel is 1200 by 800.
    EXPECT_EQ(drawnRegion(windowSystem->drawn), QRegion(view->mark));
    EXPECT_TRUE(windowSystem->presented.empty()) << "no picture of its size";
}

// An outline that follows the panel's size is drawn for the size of the frame
// it goes out with, not for the size the panel had before.
TEST_F(PanelTest, aSizedOutlineIsDrawnForTheNewFrame)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::messagePill());
    panel->setContentView(new ShapeView);
    std::vector<QSize> asked;
    // Records each size the outline is asked for, so the test can check the last one.
    panel->setOutline([&asked](const QSize& size) {
        asked.push_back(size);
        QPainterPath path;
        path.addRect(QRectF(QPointF(), size));
        return path;
    });
    panel->setFrame(Rect(100, 500, 120, 80));
    panel->orderFront();
    // A rectangle the panel's size cuts nothing away.
    EXPECT_EQ(panel->shape(), QRegion(0, 0, 120, 80));
    windowSystem->presented.clear();
    panel->setFrame(Rect(100, 500, 200, 40));
    ASSERT_EQ(windowSystem->presented.size(), 1u);
    EXPECT_EQ(windowSystem->presented.front().shape, QRegion(0, 0, 200, 40));
    // The outline was asked for the new size before the cut went out.
    EXPECT_EQ(asked.back(), QSize(200, 40));
}

TEST_F(PanelTest, aHeldFrameReachesTheWindowOnceTheHoldEnds)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::messagePill());
    panel->setContentView(new ShapeView);
    panel->setFrame(Rect(100, 500, 120, 80));
    panel->orderFront();
    const QRect before = panel->geometry();
    {
        // Holds nest: the frame stays held until the outermost one ends.
        Panel::FrameHold hold(*panel);
        {
            Panel::FrameHold inner(*panel);
            // Set within the inner hold; the outer one still holds when the inner ends.
            panel->setFrame(Rect(900, 100, 200, 80));
        }
        EXPECT_EQ(panel->targetFrame(), Rect(900, 100, 200, 80)) << "recorded";
        EXPECT_EQ(panel->geometry(), before) << "held while any hold lives";
        panel->setFrame(Rect(300, 200, 120, 80));
        EXPECT_EQ(panel->geometry(), before);
        EXPECT_TRUE(windowSystem->presented.empty());
    }
    const QRect after = screens.toQt(Rect(300, 200, 120, 80)).toRect();
    EXPECT_EQ(panel->geometry(), after);
    // One presentation, at the last frame set while held.
    ASSERT_EQ(windowSystem->presented.size(), 1u) << "only the last frame, once";
    EXPECT_EQ(windowSystem->presented.front().geometry, after);

    {
        Panel::FrameHold hold(*panel);
        panel->setFrame(Rect(900, 100, 120, 80));
        // Moved away and back within the hold, the frame ends where it began, so nothing is
        // presented.
        panel->setFrame(Rect(300, 200, 120, 80));
    }
    EXPECT_EQ(windowSystem->presented.size(), 1u) << "a frame taken back within the hold never shows";
}

// Panels that move as one (the character's and what hangs from it) reach the
// window system in one call once the last PresentTogether ends, each at its
// last frame, with its picture and cut; a panel off the screen moves at once.
TEST_F(PanelTest, panelsMovedTogetherReachTheWindowSystemInOneCall)
{
    windowSystem->compositing = false;
    // Makes a panel with shaped content, places it and orders it in.
    const auto shown = [this](const PanelConfiguration& configuration, const Rect& frame) {
        auto panel = makePanel(configuration);
        panel->setContentView(new ShapeView);
        panel->setFrame(frame);
        panel->orderFront();
        return panel;
    };
    auto list = shown(PanelConfiguration::notchPanel(), Rect(800, 900, 320, 180));
    auto toast = shown(PanelConfiguration::undoToast(), Rect(920, 860, 80, 30));
    auto hidden = makePanel(PanelConfiguration::messagePill());
    hidden->setContentView(new ShapeView);
    const QRect listBefore = list->geometry();
    const QRect toastBefore = toast->geometry();
    windowSystem->presented.clear();
    // presentCalls records how many panels each presentation call carried.
    windowSystem->presentCalls.clear();

    const Rect longList(800, 870, 320, 210);
    const Rect lowerToast(920, 830, 80, 30);
    {
        Panel::PresentTogether together;
        {
            Panel::PresentTogether inner;
            // Set within the inner scope; the outer one still lives when it ends.
            list->setFrame(Rect(800, 880, 320, 200));
        }
        EXPECT_EQ(list->geometry(), listBefore) << "waits while any scope lives";
        list->setFrame(longList);
        toast->setFrame(lowerToast);
        // Never ordered in, so the scope does not hold it back.
        hidden->setFrame(Rect(100, 100, 120, 40));
        EXPECT_EQ(hidden->geometry(), screens.toQt(Rect(100, 100, 120, 40)).toRect()) << "off the screen: at once";
        EXPECT_EQ(toast->geometry(), toastBefore);
        EXPECT_EQ(toast->targetFrame(), lowerToast) << "recorded";
        EXPECT_TRUE(windowSystem->presented.empty());
    }
    // One call carrying both panels.
    EXPECT_EQ(windowSystem->presentCalls, std::vector<size_t>({2}));
    ASSERT_EQ(windowSystem->presented.size(), 2u);
    const FakeWindowSystem::Presented& l = windowSystem->presented[0];
    const FakeWindowSystem::Presented& t = windowSystem->presented[1];
    EXPECT_EQ(l.window, list.get());
    EXPECT_EQ(l.geometry, screens.toQt(longList).toRect()) << "the last frame";
    EXPECT_EQ(l.picture.size(), QSize(320, 210));
    EXPECT_TRUE(l.shape.contains(QPoint(160, 105)));
    EXPECT_EQ(t.window, toast.get());
    EXPECT_EQ(t.geometry, screens.toQt(lowerToast).toRect());
    EXPECT_EQ(list->geometry(), l.geometry);
    EXPECT_EQ(toast->geometry(), t.geometry);
    EXPECT_EQ(list->shape(), l.shape);

    // Outside a scope each panel goes alone, at once.
    list->setFrame(Rect(800, 880, 320, 200));
    toast->setFrame(Rect(920, 840, 80, 30));
    // Each move outside a scope is a call of one.
    EXPECT_EQ(windowSystem->presentCalls, std::vector<size_t>({2, 1, 1}));

    // A frame taken back within the scope never shows; a panel gone by the
    // end is left out; one still held moves when its hold ends.
    {
        // Made and shown before the scope begins, so it joins the scope only through its move.
        auto gone = shown(PanelConfiguration::messagePill(), Rect(300, 300, 120, 40));
        Panel::PresentTogether together;
        list->setFrame(Rect(0, 0, 320, 200));
        list->setFrame(Rect(800, 880, 320, 200));
        gone->setFrame(Rect(400, 300, 120, 40));
        // Destroyed inside the scope, so the scope's end leaves it out.
        gone.reset();
    }
    // The list ended where it began and the other panel is gone: no call.
    EXPECT_EQ(windowSystem->presentCalls, std::vector<size_t>({2, 1, 1}));
    {
        std::optional<Panel::FrameHold> hold;
        {
            Panel::PresentTogether together;
            toast->setFrame(Rect(920, 820, 80, 30));
            // The hold outlives the scope, so the toast's move waits for the hold.
            hold.emplace(*toast);
        }
        EXPECT_EQ(windowSystem->presentCalls.size(), 3u) << "held";
    }
    // The hold's end presents the toast alone.
    EXPECT_EQ(windowSystem->presentCalls, std::vector<size_t>({2, 1, 1, 1}));
    EXPECT_EQ(toast->geometry(), screens.toQt(Rect(920, 820, 80, 30)).toRect());
}

TEST_F(PanelTest, anOutlineSavesRenderingTheContent)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::messagePill());
    panel->setContentView(new ShapeView);
    panel->setFrame(Rect(100, 500, 120, 80));
    // An outline that takes no size; the cut comes from it rather than from rendering the content.
    panel->setOutline([] {
        QPainterPath path;
        path.addRect(20, 20, 40, 30);
        return path;
    });
    panel->orderFront();
    EXPECT_EQ(panel->shape(), QRegion(20, 20, 40, 30));
}

TEST_F(PanelTest, withACompositorThePanelIsNotCut)
{
    auto panel = makePanel(PanelConfiguration::messagePill());
    panel->setContentView(new ShapeView);
    panel->setFrame(Rect(100, 500, 120, 80));
    panel->orderFront();
    EXPECT_FALSE(panel->cutsToShape());
    EXPECT_TRUE(panel->shape().isEmpty());
}

TEST_F(PanelTest, managedPanelsAskToShowOnEveryWorkspace)
{
    auto card = makePanel(PanelConfiguration::tourCard());
    auto pill = makePanel(PanelConfiguration::messagePill());
    card->orderFront();
    pill->orderFront();
    // Only the tour card, the one not bypassing the window manager, asks for every workspace.
    EXPECT_EQ(windowSystem->onAllWorkspaces, (std::vector<QWidget*>{card.get()})) << "bypass panels are on all anyway";
}

TEST_F(PanelTest, mayBecomeKeyOnlyAsItsPolicySays)
{
    auto pill = makePanel(PanelConfiguration::messagePill());
    pill->setFrame(Rect(0, 0, 50, 50));
    pill->orderFront();
    // The message pill's policy refuses key even when key is allowed.
    pill->setAllowsKey(true);
    EXPECT_FALSE(pill->canBecomeKey());
    EXPECT_FALSE(pill->makeKey());

    auto overlay = makePanel(PanelConfiguration::notchPanel());
    overlay->setFrame(Rect(0, 0, 50, 50));
    overlay->orderFront();
    // The notch panel refuses until allowed, and allowing it drops the focus flag from the shown
    // window.
    EXPECT_FALSE(overlay->makeKey());
    EXPECT_TRUE(overlay->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    overlay->setAllowsKey(true);
    EXPECT_FALSE(overlay->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(overlay->isVisible()) << "changing the focus flag keeps the window up";
    EXPECT_TRUE(overlay->makeKey());
}

TEST_F(PanelTest, keyPanelHandsFocusBackToTheWindowThatHadIt)
{
    // The focus the window system reports before the panel becomes key; the panel keeps it to hand
    // back.
    windowSystem->focus = SavedFocus{42, 41};
    auto overlay = makePanel(PanelConfiguration::notchPanel());
    int resigned = 0;
    overlay->onResignKey = [&] { ++resigned; };
    overlay->setFrame(Rect(0, 0, 50, 50));
    overlay->orderFront();
    overlay->setAllowsKey(true);
    ASSERT_TRUE(overlay->makeKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isKey(); }, 2000));
    // Cleared, so what is restored must come from the panel's own copy.
    windowSystem->focus = {};

    overlay->resignKey();
    EXPECT_EQ(windowSystem->restored, (std::vector<SavedFocus>{{42, 41}}));

    // Another window taking focus is a resignation too.
    QWidget other;
    other.show();
    // Another window taking focus ends the panel being key; across both resignations onResignKey
    // runs once.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isKey(); }, 2000));
    EXPECT_EQ(resigned, 1);
}

TEST_F(PanelTest, orderingOutAKeyPanelGivesFocusBack)
{
    windowSystem->focus = SavedFocus{7, 0};
    auto overlay = makePanel(PanelConfiguration::notchPanel());
    overlay->setFrame(Rect(0, 0, 50, 50));
    overlay->setAllowsKey(true);
    overlay->orderFront();
    overlay->makeKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isKey(); }, 2000));
    overlay->orderOut();
    EXPECT_EQ(windowSystem->restored, (std::vector<SavedFocus>{{7, 0}}));
}

TEST_F(PanelTest, hoverFollowsEnterAndLeave)
{
    auto pill = makePanel(PanelConfiguration::messagePill());
    pill->setFrame(Rect(0, 0, 50, 50));
    pill->orderFront();
    std::vector<bool> changes;
    pill->onHoverChange = [&](bool inside) { changes.push_back(inside); };
    // Sent twice; only the first changes the hover.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pill.get(), &enter);
    QApplication::sendEvent(pill.get(), &enter);
    EXPECT_TRUE(pill->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pill.get(), &leave);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    QApplication::sendEvent(pill.get(), &enter);
    // orderOut ends a hover that no leave event ended.
    pill->orderOut();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false})) << "leaving the screen ends the hover";
}

namespace {

// Content that counts the enters and leaves Qt gives it.
class CrossingView final : public QWidget {
public:
    using QWidget::QWidget;
    // Counted per widget, so the test can see which ones heard an enter or a leave.
    int enters = 0;
    int leaves = 0;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        ++enters;
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        ++leaves;
        QWidget::leaveEvent(event);
    }
};

void sendEnter(QWidget& widget)
{
    // The point is the same in all three coordinate systems.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&widget, &enter);
}

} // namespace

// Qt gives the window's leave to the widget it last saw the pointer on and
// that widget's parents; when that widget was deleted under a still pointer
// the leave reaches the window alone. The content it had entered hears it too.
TEST_F(PanelTest, leavingTheWindowReachesTheContentTheLeaveSkipped)
{
    // content holds list and aside; list holds row.
    auto panel = makePanel(PanelConfiguration::notchPanel());
    auto* content = new CrossingView;
    auto* list = new CrossingView(content);
    auto* row = new CrossingView(list);
    auto* aside = new CrossingView(content);
    panel->setContentView(content);
    panel->setFrame(Rect(0, 0, 200, 100));
    panel->orderFront();
    // The pointer came onto the row: Qt entered it, its parents and the window.
    for (QWidget* w : std::initializer_list<QWidget*>{panel.get(), content, list, row}) {
        sendEnter(*w);
    }
    // Qt's leave for the row itself went out with it; the window's reaches the window alone.
    QEvent rowLeave(QEvent::Leave);
    // The row's own leave comes first, then the window's.
    QApplication::sendEvent(row, &rowLeave);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel.get(), &leave);

    EXPECT_FALSE(panel->isHovered());
    EXPECT_EQ(content->leaves, 1);
    EXPECT_EQ(list->leaves, 1);
    EXPECT_EQ(row->leaves, 1) << "no second leave for a widget that had its own";
    EXPECT_EQ(aside->leaves, 0) << "no leave for a widget the pointer never entered";
    EXPECT_FALSE(content->underMouse());
    EXPECT_FALSE(list->underMouse());

    // Back on the window: the content is entered afresh, and left again once.
    for (QWidget* w : std::initializer_list<QWidget*>{panel.get(), content, list}) {
        sendEnter(*w);
    }
    // Qt delivers these leaves to list and content itself before the window's, so the panel adds
    // none.
    QApplication::sendEvent(list, &leave);
    QApplication::sendEvent(content, &leave);
    QApplication::sendEvent(panel.get(), &leave);
    EXPECT_EQ(content->leaves, 2);
    EXPECT_EQ(list->leaves, 2) << "a leave Qt delivered itself is not repeated";
}

TEST_F(PanelTest, focusArrivingAfterKeyWasWithdrawnGoesStraightBack)
{
    windowSystem->focus = SavedFocus{42, 41};
    auto overlay = makePanel(PanelConfiguration::notchPanel());
    int resigned = 0;
    overlay->onResignKey = [&] { ++resigned; };
    overlay->setFrame(Rect(0, 0, 50, 50));
    overlay->orderFront();
    overlay->setAllowsKey(true);
    ASSERT_TRUE(overlay->makeKey());
    // Editing ends before the window system has delivered the focus.
    overlay->setAllowsKey(false);
    windowSystem->focus = {};

    // The late focus goes back to the saved window, waited for on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowSystem->restored.empty(); }, 2000));
    EXPECT_EQ(windowSystem->restored, (std::vector<SavedFocus>{{42, 41}}));
    EXPECT_EQ(resigned, 0) << "it never counted as key";
}

TEST_F(PanelTest, workWaitingForTheScreenRunsOnceAfterTheFirstFrame)
{
    auto panel = makePanel(PanelConfiguration::notchPanel());
    panel->setFrame(Rect(100, 100, 80, 30));
    int early = 0;
    // Queued before the panel is shown; turning the event loop alone does not run it.
    panel->whenOnScreen([&] { ++early; });
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 0) << "not shown yet";

    panel->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // Exposure and one turn of events run the waiting work.
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);

    // Already on the screen: the next turn, not within the call.
    int late = 0;
    // Already on the screen: still queued, not run inside the call.
    panel->whenOnScreen([&] { ++late; });
    EXPECT_EQ(late, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 1);

    // Shown again later: nothing runs twice.
    panel->orderOut();
    // Shown again, work that already ran is not repeated.
    panel->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
}

TEST_F(PanelTest, workWaitingForTheScreenIsDroppedWithThePanel)
{
    auto panel = makePanel(PanelConfiguration::notchPanel());
    panel->setFrame(Rect(100, 100, 80, 30));
    panel->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    int runs = 0;
    panel->whenOnScreen([&] { ++runs; });
    // Destroying the panel drops work queued for the next turn.
    panel.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

// A filled panel's window is filled by the window system; the toolkit never
// makes a picture of the panel's size, however the panel shows, changes its
// content or moves.
TEST_F(PanelTest, aFilledPanelMakesNoPictureOfItsSize)
{
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without one");
        windowSystem->compositing = compositing;
        windowSystem->filled.clear();
        windowSystem->presented.clear();
        auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
        auto* view = new MarkedView;
        panel->setContentView(view);
        panel->fillWith(MarkedView::kFill, [view] { return QRegion(view->mark); });
        // fillWith reaches the window system at once, with the panel and the colour.
        ASSERT_EQ(windowSystem->filled.size(), 1u);
        EXPECT_EQ(windowSystem->filled.front().window, panel.get());
        EXPECT_EQ(windowSystem->filled.front().colour, MarkedView::kFill);
        EXPECT_TRUE(panel->isFilled());

        panel->setFrame(Rect(0, 0, 1200, 800));
        panel->orderFront();
        QCoreApplication::processEvents();
        // Repaints through every path, then a resize below; none may give the backing store a
        // size.
        view->update();
        view->repaint();
        panel->update();
        QCoreApplication::processEvents();
        panel->setFrame(Rect(0, 0, 1400, 900));
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_NE(panel->backingStore(), nullptr);
        EXPECT_TRUE(panel->backingStore()->size().isEmpty())
            << "a picture of " << panel->backingStore()->size().width() << 'x'
            << panel->backingStore()->size().height();
        EXPECT_TRUE(windowSystem->presented.empty()) << "no picture goes with a new frame";
    }
}

// What a filled panel draws is its drawn area, rendered from its content:
// when it comes on screen, and again where it is asked to, only while it
// shows. Without a compositor that is once a fade has made it show.
TEST_F(PanelTest, aFilledPanelDrawsItsDrawnAreaWhenItShowsAndWhenAsked)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
    auto* view = new MarkedView;
    panel->setContentView(view);
    // The mark plus a small rectangle elsewhere, where only the fill shows.
    const QRegion area = QRegion(view->mark) + QRegion(300, 200, 20, 10);
    panel->fillWith(MarkedView::kFill, [&] { return area; });
    panel->setFrame(Rect(0, 0, 1200, 800));

    // Without a compositor alpha 0 keeps the window unmapped, so mapping draws nothing and
    // drawArea draws nothing either.
    panel->setAlpha(0);
    panel->orderFront();
    QCoreApplication::processEvents();
    EXPECT_TRUE(windowSystem->drawn.empty()) << "nothing while it does not show";
    panel->drawArea(area);
    EXPECT_TRUE(windowSystem->drawn.empty());

    // Raising the alpha maps the window, and the drawn area goes out within this same call.
    panel->setAlpha(1);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_FALSE(windowSystem->drawn.empty()) << "drawn as it comes on screen, not a turn later";
    EXPECT_EQ(windowSystem->shownDrawn, 1) << "with the mapping, in one change of the screen";
    EXPECT_EQ(drawnRegion(windowSystem->drawn), area) << "the drawn area, all of it and no more";
    for (const FakeWindowSystem::Drawn& d : windowSystem->drawn) {
        EXPECT_EQ(d.window, panel.get());
    }
    // The picture holds what the content paints there.
    const auto colourAt = [&](QPoint point) -> std::optional<QRgb> {
        for (const FakeWindowSystem::Drawn& d : windowSystem->drawn) {
            if (QRect(d.at, d.picture.size()).contains(point)) {
                return d.picture.pixel(point - d.at);
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(colourAt(view->mark.center()), MarkedView::kMark.rgba());
    // Outside the mark the picture holds the fill, premultiplied.
    EXPECT_EQ(colourAt(QPoint(305, 205)), qPremultiply(MarkedView::kFill.rgba()));

    windowSystem->drawn.clear();
    const int draws = windowSystem->draws;
    // The mark shrinks to 30 wide while the region asked for is its old extent, so (80, 40) now
    // shows the fill.
    view->mark = QRect(40, 30, 30, 20);
    panel->drawArea(QRegion(40, 30, 60, 20));
    // draws counts drawing calls, and this request is one.
    EXPECT_EQ(windowSystem->draws, draws + 1);
    EXPECT_EQ(drawnRegion(windowSystem->drawn), QRegion(40, 30, 60, 20)) << "only where it was asked";
    EXPECT_EQ(colourAt(QPoint(80, 40)), qPremultiply(MarkedView::kFill.rgba())) << "drawn from the content as it is now";

    windowSystem->drawn.clear();
    panel->orderOut();
    // Off the screen, a request draws nothing.
    panel->drawArea(area);
    EXPECT_TRUE(windowSystem->drawn.empty());
}

// The parts drawn with the mapping cover what the window system filled as
// it mapped the window, whatever the toolkit's exposures say; later, only
// what the window system fills afresh is drawn again, where it meets the
// drawn area, and nothing while the panel is off the screen.
TEST_F(PanelTest, aFilledPanelDrawsAgainOnlyWhatTheWindowSystemFillsAfresh)
{
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without one");
        windowSystem->compositing = compositing;
        windowSystem->filled.clear();
        windowSystem->drawn.clear();
        windowSystem->draws = 0;
        auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
        auto* view = new MarkedView;
        panel->setContentView(view);
        const QRegion area = QRegion(view->mark) + QRegion(300, 200, 20, 10);
        panel->fillWith(MarkedView::kFill, [&] { return area; });
        ASSERT_EQ(windowSystem->filled.size(), 1u);
        // The fill record carries a callback, which the test calls below as the window system
        // would with a region it filled afresh.
        ASSERT_TRUE(windowSystem->filled.back().exposed);
        panel->setFrame(Rect(0, 0, 1200, 800));
        panel->orderFront();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(drawnRegion(windowSystem->drawn), area) << "drawn once, with the mapping";
        // The drawing that came with the mapping covers the area; the exposure after it adds no
        // draw.
        EXPECT_EQ(windowSystem->draws, 0) << "the mapping's exposure is no reason to draw it all again";

        windowSystem->drawn.clear();
        const auto exposed = windowSystem->filled.back().exposed;
        // (50, 20, 100, 20) meets the mark (40, 30, 60, 20) in (50, 30, 50, 10); it misses the
        // small rectangle, and (600, 500, 30, 30) misses the whole area.
        exposed(QRegion(50, 20, 100, 20) + QRegion(600, 500, 30, 30));
        EXPECT_EQ(windowSystem->draws, 1);
        EXPECT_EQ(drawnRegion(windowSystem->drawn), QRegion(50, 30, 50, 10)) << "where it meets the drawn area";

        // Exposed only outside the area: no draw.
        exposed(QRegion(600, 500, 30, 30));
        EXPECT_EQ(windowSystem->draws, 1) << "nothing to draw outside the drawn area";

        // Off the screen, even the whole area exposed draws nothing.
        panel->orderOut();
        exposed(area);
        EXPECT_EQ(windowSystem->draws, 1) << "nothing while it does not show";
    }
}

// A filled panel has no picture to carry its cut: a new outline cuts the
// shown window at once.
TEST_F(PanelTest, aFilledPanelTakesANewCutAtOnce)
{
    windowSystem->compositing = false;
    auto panel = makePanel(PanelConfiguration::dragTargetOverlay());
    auto* view = new MarkedView;
    panel->setContentView(view);
    QPainterPath outline;
    outline.addRect(40, 30, 60, 20);
    // Captured by reference, so changing outline below changes what the panel is given.
    panel->setOutline([&] { return outline; });
    panel->fillWith(MarkedView::kFill, [view] { return QRegion(view->mark); });
    panel->setFrame(Rect(0, 0, 1200, 800));
    panel->orderFront();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shape(), QRegion(40, 30, 60, 20));

    outline = QPainterPath();
    outline.addRect(500, 300, 40, 10);
    // With no picture to carry the cut, the shape changes within this call.
    panel->outlineChanged();
    EXPECT_EQ(panel->shape(), QRegion(500, 300, 40, 10));
}

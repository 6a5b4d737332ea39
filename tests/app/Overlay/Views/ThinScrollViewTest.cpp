/*
 * Tests ThinScrollView, a scroll container that keeps both system scroll bars hidden and paints
 * its own thin thumb, which fades in when the offset moves and out after a pause. The fixture
 * builds a 200 × 200 view in a window over a Column whose only job is to report a chosen height
 * through its size hint. Time moves only when a test advances the ManualMainQueue, which also
 * drives the AnimationDriver and the view context. The static thumbRect is checked against a
 * table; the other tests cover the fade, content growing and shrinking, wheel input, and the
 * DragAutoScroller the view owns.
 */
#include "app/Overlay/Views/ThinScrollView.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// Content of a given height that says so through its size hint.
class Column final : public QWidget {
public:
    explicit Column(int height) : height_(height) {}
    void setHeight(int height)
    {
        height_ = height;
        // updateGeometry posts a layout request, which is how the view learns of the new height
        // once those events are delivered.
        updateGeometry();
    }
    QSize sizeHint() const override { return QSize(100, height_); }

private:
    int height_;
};

class ThinScrollViewTest : public ::testing::Test {
protected:
    // The ReduceMotion override is global, so it is cleared after every test to keep it from
    // leaking into the next one.
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    // A 200 × 200 container inside a window, over content `height` high.
    void build(int height)
    {
        column = new Column(height);
        // The view is a child of the window, so it is deleted along with the fixture; the raw
        // pointers here own nothing.
        view = new ThinScrollView(context, column, &window);
        view->setGeometry(0, 0, 200, 200);
        window.resize(200, 300);
        window.show();
    }
    void scrollTo(int offset) { view->verticalScrollBar()->setValue(offset); }

    ManualMainQueue queue;
    // The driver, like the context below, is handed the same manual queue for both of its
    // arguments, so nothing runs until a test advances it.
    AnimationDriver driver{queue, queue};
    FakeTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
    QWidget window;
    Column* column = nullptr;
    ThinScrollView* view = nullptr;
};

} // namespace

TEST(ThinScrollViewThumb, sizeAndPlaceFollowTheShareOfTheContentShown)
{
    struct Case {
        double visible, content, offset;
        std::optional<QRectF> thumb;
    };
    // Width 200: the thumb's left edge is 2 + 3 in from the right.
    const Case cases[] = {
        {200, 1000, 0, QRectF(195, 0, 3, 40)},
        {200, 1000, 400, QRectF(195, 80, 3, 40)},
        {200, 1000, 800, QRectF(195, 160, 3, 40)},   // bottom on the bottom edge
        {200, 1000, 1300, QRectF(195, 160, 3, 40)},  // overscrolled past the end
        {200, 1000, -30, QRectF(195, 0, 3, 40)},
        {200, 2000, 0, QRectF(195, 0, 3, 24)},       // the minimum, not 20
        {200, 200, 0, std::nullopt},                 // everything fits
        {200, 150, 0, std::nullopt},
        {0, 1000, 0, std::nullopt},                  // no height at all
    };
    // With 200 of 1000 shown the thumb is 200 × 200 / 1000 = 40 high; offset 400 of the 800 that
    // can be scrolled puts it halfway along the 160 left for travel, at y 80. Offsets past either
    // end clamp, 2000 of content would give 20 but meets the 24 minimum, and content no taller
    // than the view, or a view of no height, gives no thumb.
    for (const Case& c : cases) {
        EXPECT_EQ(ThinScrollView::thumbRect(200, c.visible, c.content, c.offset), c.thumb)
            << c.visible << " over " << c.content << " at " << c.offset;
    }
}

TEST_F(ThinScrollViewTest, theThumbFadesInOnMovementAndOutPointEightSecondsAfterTheLast)
{
    build(1000);
    EXPECT_FALSE(view->showsBar());
    EXPECT_DOUBLE_EQ(view->thumbOpacity(), 0);

    // A movement shows the bar at once, and the fade reaches full opacity within 0.2 s.
    scrollTo(100);
    EXPECT_TRUE(view->showsBar());
    queue.advance(0.1);
    EXPECT_GT(view->thumbOpacity(), 0.3);
    EXPECT_LT(view->thumbOpacity(), 1);
    queue.advance(0.1);
    EXPECT_DOUBLE_EQ(view->thumbOpacity(), 1);

    // Scrolling on keeps it: the wait starts again at each movement.
    queue.advance(0.5);
    scrollTo(150);
    queue.advance(0.5);
    EXPECT_TRUE(view->showsBar());
    // The movement at 0.7 s restarted the wait, so the bar lasts through 1.2 s and is gone once
    // 0.81 s have passed since it; the fade out then takes about 0.2 s.
    queue.advance(0.31);
    EXPECT_FALSE(view->showsBar());
    queue.advance(0.1);
    EXPECT_GT(view->thumbOpacity(), 0);
    queue.advance(0.1);
    EXPECT_DOUBLE_EQ(view->thumbOpacity(), 0);
}

TEST_F(ThinScrollViewTest, theFadeRunsUnderReducedMotionToo)
{
    // The fade is expected to still be partway through after 0.1 s, even with reduced motion on.
    ReduceMotion::setOverride(true);
    build(1000);
    scrollTo(100);
    queue.advance(0.1);
    EXPECT_GT(view->thumbOpacity(), 0);
    EXPECT_LT(view->thumbOpacity(), 1);
}

TEST_F(ThinScrollViewTest, theThumbFollowsTheOffsetAndTheContentHeight)
{
    build(1000);
    scrollTo(400);
    EXPECT_EQ(view->offset(), 400);
    // The content widget itself is moved up by the offset.
    EXPECT_EQ(column->y(), -400);
    EXPECT_EQ(view->thumbRect(), QRectF(195, 80, 3, 40));

    // Two quiet seconds let the bar fade out, so the checks below can show that a change of
    // content alone does not bring it back.
    queue.advance(2);
    ASSERT_FALSE(view->showsBar());
    // Rows added: a smaller thumb, and no reason to show it.
    column->setHeight(2000);
    // Called directly, so the new size hint is read without waiting for posted layout events.
    view->updateContentGeometry();
    EXPECT_EQ(view->contentHeight(), 2000);
    // 2000 of content gives 200 × 200 / 2000 = 20, which is raised to the 24 minimum.
    EXPECT_DOUBLE_EQ(view->thumbRect()->height(), 24);
    EXPECT_FALSE(view->showsBar());

    // Rows removed until everything fits: no thumb, and the content back at the top.
    column->setHeight(150);
    view->updateContentGeometry();
    EXPECT_EQ(view->thumbRect(), std::nullopt);
    // Content shorter than the view leaves nothing to scroll, so the offset returns to 0 and the
    // column takes the view's 200 width at its own 150 height.
    EXPECT_EQ(view->offset(), 0);
    EXPECT_EQ(column->geometry(), QRect(0, 0, 200, 150));
}

TEST_F(ThinScrollViewTest, contentThatAsksForANewHeightIsMeasuredAgain)
{
    build(1000);
    column->setHeight(1500);
    // Delivering the posted layout requests makes the view measure again, and the maximum offset
    // becomes 1500 − 200 = 1300.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(view->contentHeight(), 1500);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 1300);
}

TEST_F(ThinScrollViewTest, theWheelScrollsAndNoSystemScrollBarShows)
{
    build(1000);
    // An angle delta of −120, one standard wheel notch, scrolls toward larger offsets.
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(view->offset(), 0);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST_F(ThinScrollViewTest, theScrollerHearsEveryOffsetAndDrivesTheContainer)
{
    build(1000);
    // The view owns one scroller that points back at it and hears every offset change.
    DragAutoScroller& scroller = view->autoScroller();
    EXPECT_EQ(scroller.scrollView(), view);
    scrollTo(120);
    EXPECT_EQ(scroller.offset(), 120);

    // A drag at 195, 5 from the bottom of the 200-high view, makes the scroller scroll on its own
    // ticks; advancing 10.5 tick intervals lets ten of them run.
    scroller.dragMoved(195);
    queue.advance(DragAutoScroller::kTickInterval * 10.5);
    EXPECT_GT(view->offset(), 120);
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), view->offset() - 120);
    // Ending the drag stops the ticks before the fixture is torn down.
    scroller.dragEnded();
}

TEST_F(ThinScrollViewTest, theContentFindsTheContainersScroller)
{
    build(1000);
    auto* row = new QWidget(column);
    // find gives the scroller of the ThinScrollView that encloses a widget, and null for the
    // window, which no view encloses.
    EXPECT_EQ(DragAutoScroller::find(row), &view->autoScroller());
    EXPECT_EQ(DragAutoScroller::find(&window), nullptr);
}

TEST_F(ThinScrollViewTest, theVisibleFrameFollowsTheContainerInItsWindowWithoutScrolling)
{
    auto* panel = new QWidget(&window);
    panel->setGeometry(10, 20, 250, 260);
    column = new Column(1000);
    view = new ThinScrollView(context, column, panel);
    view->setGeometry(5, 30, 200, 180);
    window.resize(300, 300);
    window.show();
    // The frame is in window coordinates: the panel at (10, 20) plus the view at (5, 30) gives
    // (15, 50).
    EXPECT_EQ(view->autoScroller().visibleFrame(), QRectF(15, 50, 200, 180));

    // Rows appearing above it push it down; the panel it sits in moves.
    view->move(5, 60);
    EXPECT_EQ(view->autoScroller().visibleFrame(), QRectF(15, 80, 200, 180));
    panel->move(40, 20);
    EXPECT_EQ(view->autoScroller().visibleFrame(), QRectF(45, 80, 200, 180));
    view->resize(200, 150);
    EXPECT_EQ(view->autoScroller().visibleFrame(), QRectF(45, 80, 200, 150));
    // Tracking these moves and resizes never changes the scroll offset.
    EXPECT_EQ(view->offset(), 0);
}

TEST_F(ThinScrollViewTest, theThumbIsAMutedCapsuleAtTheTrailingEdge)
{
    const Palette mint = palette(Colorway::mint, false);
    // The palette set on the window before build is the one the thumb is drawn with.
    PaletteEnvironment::setPalette(&window, mint);
    build(1000);
    scrollTo(400);
    // 0.3 s is past the 0.2 s fade-in, so the thumb is fully shown.
    queue.advance(0.3);
    const QImage image = test::render(*view);
    test::saveSnapshot(image, QStringLiteral("thin-scroll-thumb-mint"));

    // At offset 400 the thumb covers x 195–198 and y 80–120, so (196, 100) lies inside it, while
    // (196, 70), (196, 130) and (190, 100) lie outside.
    const QColor thumb = image.pixelColor(196, 100);
    const QColor expected = withOpacity(mint.muted, ThinScrollView::kThumbOpacity);
    EXPECT_NEAR(thumb.alphaF(), expected.alphaF(), 0.03);
    EXPECT_NEAR(thumb.red(), expected.red(), 3);
    // Above and below it, and left of it, nothing.
    EXPECT_EQ(image.pixelColor(196, 70).alpha(), 0);
    EXPECT_EQ(image.pixelColor(196, 130).alpha(), 0);
    EXPECT_EQ(image.pixelColor(190, 100).alpha(), 0);

    // By now 1.5 s have passed since the last movement, so both the 0.8 s wait and the fade are
    // over.
    queue.advance(1.2);
    EXPECT_EQ(test::render(*view).pixelColor(196, 100).alpha(), 0);
}

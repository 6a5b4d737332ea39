/*
 * Tests the scroller that moves a list while a row is dragged near its edges. speedFor turns a
 * pointer y into signed points per tick, measured against a visible frame. dragMoved starts a
 * timer on the manual queue, and each tick scrolls a real QScrollArea. The scroll bar's
 * valueChanged is fed back through scrolled, so scrolledDuringDrag counts from the offset at the
 * drag's first move until dragEnded resets it. install and find attach a scroller to a widget so
 * that views beneath it can reach it.
 */
#include "app/Overlay/Views/DragAutoScroller.h"

#include "platform/Scheduling/ManualMainQueue.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// Time for one scroll step. `ticks` advances by whole ticks plus half of one, so no deadline falls
// exactly on the advance.
constexpr double kTick = DragAutoScroller::kTickInterval;

// A visible frame from y = 100 to y = 400 in the window.
const QRectF kFrame(0, 100, 200, 300);

// A plain scroll area `visible` high over content `content` high, telling the
// scroller each offset as the thin scroll container does.
class DragAutoScrollerTest : public ::testing::Test {
protected:
    // With no frame and no scroll bars, the viewport is exactly `visible` high, so offsets run
    // from 0 to content − visible. The scroller's frame is always kFrame, not the area's geometry.
    void makeArea(int visible, int content)
    {
        area = std::make_unique<QScrollArea>();
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* document = new QWidget;
        document->resize(200, content);
        area->setWidget(document);
        area->resize(200, visible);
        area->show();
        QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, &scroller,
            [this](int value) { scroller.scrolled(value); });
        scroller.setScrollView(area.get());
        scroller.setVisibleFrame(kFrame);
    }
    int offset() const { return area->verticalScrollBar()->value(); }
    void ticks(int count) { queue.advance(kTick * count + kTick / 2); }

    ManualMainQueue queue;
    DragAutoScroller scroller{queue};
    std::unique_ptr<QScrollArea> area;
};

} // namespace

TEST_F(DragAutoScrollerTest, speedGrowsFromTheInnerEdgeOfAZoneToTwelveAtTheVisibleEdge)
{
    struct Case {
        double y;
        double speed;
    };
    const Case cases[] = {
        {132, 0},        // exactly 32 below the top: no scrolling
        {131, -0.375},   // one point into the top zone
        {116, -6},
        {100, -12},      // on the top edge
        {40, -12},       // above the list: still full speed
        {250, 0},        // the middle
        {368, 0},        // exactly 32 above the bottom
        {376, 3},        // 8 points into the bottom zone
        {400, 12},
        {520, 12},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DragAutoScroller::speedFor(c.y, kFrame), c.speed) << "y = " << c.y;
    }
    // A frame lower than both zones together: the top zone wins where they overlap.
    EXPECT_LT(DragAutoScroller::speedFor(125, QRectF(0, 100, 200, 50)), 0);
}

TEST_F(DragAutoScrollerTest, aPointerInTheBottomZoneScrollsDownEachTickAndCountsTheDistance)
{
    makeArea(300, 2000);
    scroller.dragMoved(376);
    EXPECT_TRUE(scroller.isTicking());
    ticks(1);
    // y = 376 is 8 pt into the bottom zone, giving 8 × 0.375 = 3 pt per tick.
    EXPECT_EQ(offset(), 3);
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), 3);

    // At the edge: 720 points a second.
    scroller.dragMoved(400);
    queue.advance(1.0);
    // The tolerance of 12 allows one tick more or less.
    EXPECT_NEAR(offset(), 3 + 720, 12);
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), offset());
}

TEST_F(DragAutoScrollerTest, slowSpeedsStillMoveTheListOverSeveralTicks)
{
    makeArea(300, 2000);
    area->verticalScrollBar()->setValue(100);
    scroller.dragMoved(131);
    // 0.375 alone rounds to nothing, so fractions are carried: 8 × 0.375 = 3 whole points, taking
    // the offset from 100 to 97.
    ticks(8);
    // 0.375 a tick: three whole points after eight ticks.
    EXPECT_EQ(offset(), 97);
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), -3);
}

TEST_F(DragAutoScrollerTest, leavingTheZonesStopsTheTimerAndEndingResetsTheDistance)
{
    makeArea(300, 2000);
    scroller.dragMoved(390);
    ticks(2);
    const int reached = offset();
    EXPECT_GT(reached, 0);

    // The middle of the frame stops the timer, but the distance scrolled so far is kept.
    scroller.dragMoved(250);
    EXPECT_FALSE(scroller.isTicking());
    ticks(5);
    EXPECT_EQ(offset(), reached);
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), reached);

    int changes = 0;
    const Subscription watch = scroller.subscribeScrolledDuringDrag([&] { ++changes; });
    // Ending resets the distance, notifies subscribers once, and leaves no timed task pending.
    scroller.dragEnded();
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(scroller.isDragging());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST_F(DragAutoScrollerTest, atEitherEndTheListStaysAndTheTimerKeepsRunning)
{
    makeArea(300, 2000);
    int moves = 0;
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++moves; });
    // The list is already at offset 0, so scrolling up changes nothing and no valueChanged fires.
    // The timer keeps running anyway.
    scroller.dragMoved(100);
    ticks(3);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(scroller.isTicking());

    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    moves = 0;
    scroller.dragMoved(400);
    ticks(3);
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(scroller.isTicking());
}

TEST_F(DragAutoScrollerTest, contentThatFitsNeverMoves)
{
    // 200 pt of content in a 300 pt view leaves a maximum offset of 0.
    makeArea(300, 200);
    scroller.dragMoved(400);
    ticks(10);
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(scroller.isTicking());
}

TEST_F(DragAutoScrollerTest, withoutAScrollViewTheFirstTickStopsTheTimerUntilTheNextMoveInAZone)
{
    scroller.setVisibleFrame(kFrame);
    scroller.dragMoved(400);
    EXPECT_TRUE(scroller.isTicking());
    // With no scroll view, the first tick stops the timer. Only a later move inside a zone starts
    // it again.
    ticks(1);
    EXPECT_FALSE(scroller.isTicking());
    scroller.dragMoved(399);
    EXPECT_TRUE(scroller.isTicking());
}

TEST_F(DragAutoScrollerTest, aDragCountsFromTheOffsetAtItsFirstMove)
{
    makeArea(300, 2000);
    area->verticalScrollBar()->setValue(100);
    // Offsets between drags are only recorded.
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), 0);
    // Before a drag, scrolled only stores the offset; the distance stays 0.
    EXPECT_EQ(scroller.offset(), 100);

    scroller.dragMoved(250);
    scroller.scrolled(40);
    // The first move took 100 as its base, so 40 − 100 = −60.
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), -60);
    scroller.dragEnded();

    // The next drag starts from where the list is now.
    scroller.dragMoved(250);
    scroller.scrolled(70);
    // The new base is 40: 70 − 40 = 30.
    EXPECT_DOUBLE_EQ(scroller.scrolledDuringDrag(), 30);
}

TEST_F(DragAutoScrollerTest, endingWithoutAMoveNotifiesNoOne)
{
    int changes = 0;
    const Subscription watch = scroller.subscribeScrolledDuringDrag([&] { ++changes; });
    // With no move there was no drag, so ending it changes nothing and notifies no one.
    scroller.dragEnded();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(scroller.isDragging());
}

TEST_F(DragAutoScrollerTest, aScrollerThatGoesMidDragStopsTicking)
{
    auto own = std::make_unique<DragAutoScroller>(queue);
    own->setVisibleFrame(kFrame);
    own->dragMoved(400);
    ASSERT_EQ(queue.pendingTimedCount(), 1);
    // Destroying the scroller cancels its pending tick, so advancing the queue afterwards runs
    // nothing.
    own.reset();
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    queue.advance(1);
}

TEST_F(DragAutoScrollerTest, viewsFindTheScrollerInstalledAboveThem)
{
    QWidget outer;
    auto* container = new QWidget(&outer);
    auto* content = new QWidget(container);
    auto* row = new QWidget(content);
    DragAutoScroller::install(container, &scroller);
    // find looks at the widget and then its ancestors, so both the row and the container reach the
    // scroller, but the widget above it does not.
    EXPECT_EQ(DragAutoScroller::find(row), &scroller);
    EXPECT_EQ(DragAutoScroller::find(container), &scroller);
    EXPECT_EQ(DragAutoScroller::find(&outer), nullptr);
    // Installing null removes the scroller.
    DragAutoScroller::install(container, nullptr);
    EXPECT_EQ(DragAutoScroller::find(row), nullptr);
}

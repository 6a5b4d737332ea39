/*
 * Tests reordering task rows by dragging: first the pure arithmetic of targetIndex and
 * dropIndexFor, then live drags on a RowList in a host window, with pointer positions given in
 * window points. Each drag checks the drop index, the single insertion line, the row's offset and
 * the logged calls. A completed reorder logs "setReordering(true)", then "move(id,index)", then
 * "setReordering(false)". Later tests cut drags short by finishing the task, deleting the row,
 * hiding the list or deleting the scroll container, and require the closing setReordering(false)
 * every time. Time comes only from rows.queue (advance, runTurn, runUntilIdle), so springs, ticks
 * and deferred calls run deterministically.
 */
#include "app/Overlay/Rows/TaskRowView.h"

#include "app/Overlay/TaskRowHarness.h"
#include "app/Overlay/Views/ThinScrollView.h"
#include "support/Snapshot.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;
using namespace brindo::test;

namespace {

// Ids run consecutively from firstId, so with the default row i holds id i + 1; "move(2,3)"
// therefore means the task in row 1 moves to index 3.
std::vector<TaskItem> openTasks(int count, qint64 firstId = 1)
{
    std::vector<TaskItem> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(makeTask(firstId + i, QStringLiteral("task %1").arg(firstId + i)));
    }
    return tasks;
}

// A list of rows on a window; the pointer works in window points.
class TaskRowReorderTest : public ::testing::Test {
protected:
    void show(std::vector<TaskItem> tasks)
    {
        list = std::make_unique<RowList>(rows.context, &host, std::move(tasks), log);
        host.resize(RowList::kWidth, 400);
        host.show();
    }

    // Presses row `index` at its middle and moves the pointer by `distance`.
    void drag(int index, int distance)
    {
        dragged = list->row(index);
        // A y of 12 is the middle of a 24-point row, the height the arithmetic tests pass to
        // targetIndex.
        start = QPoint(200, list->slotTop(index) + 12);
        pressAt(dragged, &host, start);
        // Past the 4-pt threshold first, as a real pointer would be.
        dragTo(dragged, &host, start + QPoint(0, distance > 0 ? 5 : -5));
        dragTo(dragged, &host, start + QPoint(0, distance));
    }
    void release(int distance) { releaseAt(dragged, &host, start + QPoint(0, distance)); }

    std::optional<int> dropIndex() const { return list->dropIndex.get(); }
    // A 2-point line ending at the row's slot top, inset 10 from each side of the list.
    QRect lineAbove(int index) const { return QRect(10, list->slotTop(index) - 2, RowList::kWidth - 20, 2); }

    RowContext rows;
    ActionLog log;
    QWidget host;
    std::unique_ptr<RowList> list;
    TaskRowView* dragged = nullptr;
    QPoint start;
};

} // namespace

TEST(TaskRowTarget, dragsCountWholeRowsOnTwentySixPointSteps)
{
    struct Case {
        int index;
        double distance;
        int openCount;
        int target;
    };
    const Case cases[] = {
        {1, 40, 5, 3},     // 40 / 26 rounds to 2
        {1, 12, 5, 1},     // rounds to 0
        {1, 13, 5, 2},     // exactly half a step: away from zero
        {3, -30, 5, 2},    // rounds to -1
        {2, -13, 5, 1},
        {2, 11.96, 5, 2},  // 0.46 of a step
        {1, 400, 5, 4},    // never below the last open task
        {3, -400, 5, 0},
        {0, 52, 0, 0},     // no open task at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaskRowView::targetIndex(c.distance, c.index, c.openCount, 24), c.target)
            << "row " << c.index << " by " << c.distance;
    }
    // A taller row takes a longer step.
    EXPECT_EQ(TaskRowView::targetIndex(40, 1, 5, 38), 2);
}

// The result is none when the target equals the start. Moving up, the line marks the gap above the
// target (target 0 from row 2 gives 0). Moving down, it marks the gap above the next row (target 3
// from row 1 gives 4).
TEST(TaskRowTarget, theLineMarksTheGapOnTheFarSideOfTheTarget)
{
    EXPECT_EQ(TaskRowView::dropIndexFor(1, 1), std::nullopt);
    EXPECT_EQ(TaskRowView::dropIndexFor(0, 2), 0);
    EXPECT_EQ(TaskRowView::dropIndexFor(3, 1), 4);
}

TEST_F(TaskRowReorderTest, dragsOfFortyTwelveThirteenAndMinusThirtyPoints)
{
    struct Case {
        int index;
        int distance;
        std::optional<int> dropIndex;
        QStringList calls;
    };
    // A 12-point drag rounds to no move. The list still logs the start and end of reordering, but
    // no move call and no line.
    const Case cases[] = {
        {1, 40, 4, {"setReordering(true)", "move(2,3)", "setReordering(false)"}},
        {1, 12, std::nullopt, {"setReordering(true)", "setReordering(false)"}},
        {1, 13, 3, {"setReordering(true)", "move(2,2)", "setReordering(false)"}},
        {3, -30, 2, {"setReordering(true)", "move(4,2)", "setReordering(false)"}},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        show(openTasks(5));
        drag(c.index, c.distance);
        EXPECT_EQ(dropIndex(), c.dropIndex) << c.distance;
        // The dragging id is the dragged row's task id, which is index + 1 with openTasks.
        EXPECT_EQ(list->draggingID.get(), std::optional<qint64>(c.index + 1));
        // The row follows the pointer.
        EXPECT_EQ(dragged->y(), list->slotTop(c.index) + c.distance);
        if (c.dropIndex) {
            ASSERT_TRUE(list->row(*c.dropIndex)->insertionLineGeometry()) << c.distance;
            EXPECT_EQ(*list->row(*c.dropIndex)->insertionLineGeometry(), lineAbove(*c.dropIndex));
        }
        // Exactly one row draws the line, and only when there is a drop index.
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->row(i)->insertionLineGeometry().has_value(), c.dropIndex == i) << c.distance << " row " << i;
        }

        release(c.distance);
        EXPECT_EQ(log.calls, c.calls) << c.distance;
        EXPECT_EQ(dropIndex(), std::nullopt);
        EXPECT_EQ(list->draggingID.get(), std::nullopt);
        // One second of queue time lets the return spring finish, so the row is back in its slot.
        rows.queue.advance(1);
        EXPECT_EQ(dragged->y(), list->slotTop(c.index));
    }
}

// Three points stays under the 4-point threshold, so the release on the title starts editing and
// no reordering is logged.
TEST_F(TaskRowReorderTest, aPressThatMovesLessThanFourPointsIsAClick)
{
    show(openTasks(3));
    TaskRowView* row = list->row(1);
    const QPoint title = row->currentLayout().titleArea.center().toPoint() + QPoint(0, list->slotTop(1));
    pressAt(row, &host, title);
    dragTo(row, &host, title + QPoint(0, 3));
    releaseAt(row, &host, title + QPoint(0, 3));
    EXPECT_EQ(log.calls, QStringList({"setEditing(task 2)"}));
}

TEST_F(TaskRowReorderTest, doneRowsDoNotDrag)
{
    auto tasks = openTasks(2);
    tasks.push_back(makeTask(3, "done", TaskItem::Status::done));
    show(tasks);
    drag(2, -40);
    EXPECT_EQ(dragged->y(), list->slotTop(2));
    EXPECT_EQ(dropIndex(), std::nullopt);
    release(-40);
    rows.queue.runUntilIdle();
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(", ").toStdString();
}

// The target clamps to the last open row (2). With a done row after it, drop index 3 puts the line
// above the done row. Without one, index 3 has no row, so row 2 draws the line at its bottom
// (slotTop(2) + 24).
TEST_F(TaskRowReorderTest, farBelowTheOpenTasksTheLineShowsAboveTheFirstDoneRowOrBelowTheLast)
{
    auto withDone = openTasks(3);
    withDone.push_back(makeTask(9, "done", TaskItem::Status::done));
    show(withDone);
    drag(0, 300);
    EXPECT_EQ(dropIndex(), 3);
    EXPECT_EQ(list->row(3)->insertionLineGeometry(), lineAbove(3));
    release(300);
    EXPECT_TRUE(log.calls.contains("move(1,2)"));

    log.calls.clear();
    show(openTasks(3));
    drag(0, 300);
    EXPECT_EQ(dropIndex(), 3);
    const int belowLast = list->slotTop(2) + 24;
    EXPECT_EQ(list->row(2)->insertionLineGeometry(), QRect(10, belowLast, RowList::kWidth - 20, 2));
    release(300);

    // Far above: the line on top of the first row.
    show(openTasks(3));
    drag(2, -300);
    EXPECT_EQ(dropIndex(), 0);
    EXPECT_EQ(list->row(0)->insertionLineGeometry(), lineAbove(0));
    release(-300);
}

// A 12-point release moves nothing and springs home: the offset starts above 0, is under 12 after
// 0.1 seconds and reaches 0 after 1. With reduced motion, the row lands at once.
TEST_F(TaskRowReorderTest, theDroppedRowSpringsHomeOrJumpsUnderReducedMotion)
{
    show(openTasks(4));
    drag(1, 12);
    release(12);
    EXPECT_GT(dragged->presentedOffset(), 0);
    rows.queue.advance(0.1);
    EXPECT_LT(dragged->presentedOffset(), 12);
    rows.queue.advance(1);
    EXPECT_DOUBLE_EQ(dragged->presentedOffset(), 0);

    ReduceMotion::setOverride(true);
    drag(1, 12);
    release(12);
    EXPECT_DOUBLE_EQ(dragged->presentedOffset(), 0);
    EXPECT_EQ(dragged->y(), list->slotTop(1));
}

// When the list moves the row to a new slot mid-spring, the row keeps its drawn position to within
// a point and then glides to slotTop(3).
TEST_F(TaskRowReorderTest, aRowPlacedAnewWhileSpringingGlidesOnFromWhereItIs)
{
    show(openTasks(4));
    drag(1, 52);
    release(52);
    rows.queue.advance(0.02);
    const int drawnAt = dragged->y();
    // The list carries out the move: the row's place is now the last one.
    dragged->move(0, list->slotTop(3));
    EXPECT_NEAR(dragged->y(), drawnAt, 1);
    rows.queue.advance(1);
    EXPECT_EQ(dragged->y(), list->slotTop(3));
}

// The faults mended: whatever happens during the drag, it ends with
// setReordering(false), or hover would never open the list again.
TEST_F(TaskRowReorderTest, aTaskFinishedDuringItsDragEndsTheDragWithoutAMove)
{
    show(openTasks(4));
    drag(1, 40);
    list->tasks()[1].status = TaskItem::Status::done;
    list->update();
    // Once the task is done, further motion and the release produce no move, only the closing
    // call.
    dragTo(dragged, &host, start + QPoint(0, 60));
    release(60);
    EXPECT_EQ(log.calls, QStringList({"setReordering(true)", "setReordering(false)"}));
    EXPECT_EQ(dropIndex(), std::nullopt);
    EXPECT_EQ(list->draggingID.get(), std::nullopt);
}

TEST_F(TaskRowReorderTest, aRowRemovedDuringItsDragStillEndsIt)
{
    show(openTasks(4));
    drag(1, 40);
    // Deleting the row clears the drag state at once. setReordering(false) arrives only after a
    // queue turn.
    delete dragged;
    EXPECT_EQ(dropIndex(), std::nullopt);
    EXPECT_EQ(list->draggingID.get(), std::nullopt);
    rows.queue.runTurn();
    EXPECT_EQ(log.calls, QStringList({"setReordering(true)", "setReordering(false)"}));
}

TEST_F(TaskRowReorderTest, aListHiddenDuringTheDragEndsIt)
{
    show(openTasks(4));
    drag(2, -30);
    host.hide();
    rows.queue.runTurn();
    EXPECT_EQ(log.calls, QStringList({"setReordering(true)", "setReordering(false)"}));
    EXPECT_EQ(dropIndex(), std::nullopt);
    // A release that arrives anyway starts nothing new.
    release(-30);
    rows.queue.runUntilIdle();
    EXPECT_EQ(log.calls.size(), 2);

    host.show();
    EXPECT_EQ(dragged->y(), list->slotTop(2));
}

namespace {

// The rows on a content widget as tall as they are, in a thin scroll
// container 200 points high.
class Stack final : public QWidget {
public:
    int height = 0;
    QSize sizeHint() const override { return QSize(RowList::kWidth, height); }
};

class ScrollingReorderTest : public TaskRowReorderTest {
protected:
    void build(int count)
    {
        stack = new Stack;
        list = std::make_unique<RowList>(rows.context, stack, openTasks(count), log);
        // The stack's height hint is the top of the slot after the last row, so the scroll
        // container can scroll through every row.
        stack->height = list->slotTop(count);
        container = new ThinScrollView(rows.context, stack, &host);
        container->setGeometry(0, 50, RowList::kWidth, 200);
        host.setAutoFillBackground(true);
        QPalette background = host.palette();
        background.setColor(QPalette::Window, Palette::black().fill);
        host.setPalette(background);
        host.resize(RowList::kWidth, 300);
        host.show();
    }
    // Window points: the container starts 50 down.
    void dragInList(int index, int windowY)
    {
        dragged = list->row(index);
        // The container's top is 50 down in the window. The first move of 5 passes the threshold
        // before the pointer jumps to windowY.
        start = QPoint(200, 50 + list->slotTop(index) + 12);
        pressAt(dragged, &host, start);
        dragTo(dragged, &host, start + QPoint(0, 5));
        dragTo(dragged, &host, QPoint(200, windowY));
    }
    int scrolled() const { return container->verticalScrollBar()->value(); }

    Stack* stack = nullptr;
    ThinScrollView* container = nullptr;
};

} // namespace

TEST_F(ScrollingReorderTest, theListScrollingUnderARestingPointerMovesTheRowAndTheLine)
{
    build(20);
    // The pointer rests 40 below the start, targeting row 3, so the line is drawn above row 4.
    // Scrolling 26 with the pointer still adds 26 to the row's offset and moves the target one row
    // on, to drop index 5.
    dragInList(1, 50 + 26 + 12 + 40);
    ASSERT_EQ(dropIndex(), 4);
    const int offsetBefore = dragged->y() - list->slotTop(1);
    ASSERT_EQ(offsetBefore, 40);

    container->verticalScrollBar()->setValue(26);
    EXPECT_EQ(dragged->y() - list->slotTop(1), 40 + 26);
    EXPECT_EQ(dropIndex(), 5);
}

TEST_F(ScrollingReorderTest, holdingNearTheBottomEdgeScrollsAndTheDropCountsTheScrolledRows)
{
    build(20);
    // 8 points into the bottom zone: 3 points a tick.
    dragInList(1, 250 - 32 + 8);
    EXPECT_TRUE(container->autoScroller().isTicking());
    rows.queue.advance(DragAutoScroller::kTickInterval * 26 + 0.001);
    EXPECT_EQ(scrolled(), 78);
    EXPECT_DOUBLE_EQ(container->autoScroller().scrolledDuringDrag(), 78);

    test::saveSnapshot(test::render(host), QStringLiteral("task-rows-auto-scrolling"));

    const int distance = (250 - 32 + 8) - start.y();
    // The target adds the 78 scrolled points to the pointer's own distance. After release, ticking
    // stops and the scrolled amount resets to 0.
    const int expected = TaskRowView::targetIndex(distance + 78, 1, 20, 24);
    EXPECT_EQ(dropIndex(), TaskRowView::dropIndexFor(expected, 1));
    releaseAt(dragged, &host, QPoint(200, 250 - 32 + 8));
    EXPECT_EQ(log.calls, QStringList({"setReordering(true)", QStringLiteral("move(2,%1)").arg(expected),
                             "setReordering(false)"}));
    EXPECT_FALSE(container->autoScroller().isTicking());
    EXPECT_FALSE(container->autoScroller().isDragging());
    EXPECT_DOUBLE_EQ(container->autoScroller().scrolledDuringDrag(), 0);
}

TEST_F(ScrollingReorderTest, aContainerThatGoesMidDragStillEndsTheDrag)
{
    build(20);
    dragInList(2, 250 - 10);
    ASSERT_TRUE(container->autoScroller().isTicking());
    // Deleting the ticking container leaves no timed tick pending, and the drag still closes with
    // setReordering(false).
    delete container;
    EXPECT_EQ(rows.queue.pendingTimedCount(), 0);
    rows.queue.runUntilIdle();
    EXPECT_EQ(log.calls, QStringList({"setReordering(true)", "setReordering(false)"}));
}

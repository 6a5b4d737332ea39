/*
 * Tests the task row view in four ways. The static layout, caption and fill functions are checked
 * against the fake measurer, which gives 7 pt per character and 14 pt lines. Hovers and clicks are
 * sent to rows built by a RowList on a host widget, and the ActionLog records each action a row
 * calls. Snapshots are rendered with real text in every colorway, and a measurer that records the
 * longest text it is given shows that a huge title costs a bounded layout.
 */
#include "app/Overlay/Rows/TaskRowView.h"

#include "app/Overlay/TaskRowHarness.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/TitleTruncator.h"
#include "app/Overlay/Rows/LeftoverRowView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace brindo;
using namespace brindo::test;

namespace {

// Row width for the layout-only tests; it matches RowList::kWidth, so widths and offsets agree
// with the list tests.
constexpr double kWidth = 300;

// Bare fields for calling layout directly, with no actions and no drag state. openCount is fixed
// at 3, so open rows below the top count as movable.
TaskRowView::Fields fieldsOf(const TaskItem& task, int index = 0)
{
    TaskRowView::Fields fields;
    fields.task = task;
    fields.index = index;
    fields.openCount = 3;
    return fields;
}

// The pointer resting at `point` of `row`, no button held.
void hover(QWidget* row, QPointF point)
{
    // With no button held, Qt treats this move as a hover, not a drag. The global position is
    // mapped from the row so the two points agree.
    QMouseEvent move(QEvent::MouseMove, point, row->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
}

// A sent event reaches only its target, so a synthetic move onto another row never clears the old
// row's hover. Tests send Leave themselves.
void leave(QWidget* row)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(row, &event);
}

class TaskRowViewTest : public ::testing::Test {
protected:
    // Call this before touching `list`, which stays null until then. The rows use the fake
    // measurer from `rows`, and their actions write to `log`.
    void show(std::vector<TaskItem> tasks)
    {
        list = std::make_unique<RowList>(rows.context, &host, std::move(tasks), log);
        host.resize(RowList::kWidth, 200);
        host.show();
    }
    // QTest clicks take whole points, so the box's centre is rounded.
    QPoint centreOf(const QRectF& box) const { return box.center().toPoint(); }

    // Owns the queue, animation driver and fake measurer. Its destructor clears any reduce-motion
    // override the test set.
    RowContext rows;
    ActionLog log;
    QWidget host;
    // Declared last so it is destroyed first, deleting its rows while `host` and `log` still
    // exist.
    std::unique_ptr<RowList> list;
};

} // namespace

TEST(TaskRowLayout, captionsFollowTheTitleOnlyForALengthOrAReminder)
{
    RowContext rows;
    const TaskRowView::Layout plain = TaskRowView::layout(fieldsOf(makeTask(1, "tea")), kWidth, rows.measurer);
    EXPECT_EQ(plain.lengthCaption, std::nullopt);
    EXPECT_EQ(plain.reminderCaption, std::nullopt);
    // "tea" is 3 characters × 7 pt = 21 pt.
    EXPECT_DOUBLE_EQ(plain.title.width(), 21);

    // 90 minutes formats as "1h30m", and a scheduled minute of 15 × 60 + 30 = 930 formats as
    // 3:30pm.
    const TaskItem both = makeTask(1, "stretch", TaskItem::Status::open, 90, 15 * 60 + 30);
    EXPECT_EQ(TaskRowView::lengthCaption(both), QStringLiteral("1h30m"));
    EXPECT_EQ(TaskRowView::reminderCaption(both), QStringLiteral("3:30pm"));
    const TaskRowView::Layout layout = TaskRowView::layout(fieldsOf(both), kWidth, rows.measurer);
    ASSERT_TRUE(layout.lengthCaption && layout.reminderCaption);
    EXPECT_DOUBLE_EQ(layout.lengthCaption->left(), layout.title.right() + 6);
    // "1h30m" is 5 characters at 7 pt each.
    EXPECT_DOUBLE_EQ(layout.lengthCaption->width(), 5 * 7);
    EXPECT_DOUBLE_EQ(layout.reminderCaption->left(), layout.lengthCaption->right() + 6);
    // Everything sits on the first line.
    EXPECT_DOUBLE_EQ(layout.lengthCaption->top(), layout.title.top());
    // The tick is centred on the first line, at half of a 14 pt line.
    EXPECT_DOUBLE_EQ(layout.tick.center().y(), layout.title.top() + 7);
}

TEST(TaskRowLayout, moveUpHasItsPlaceOnlyOnOpenRowsBelowTheTop)
{
    RowContext rows;
    struct Case {
        int index;
        TaskItem::Status status;
        bool movesUp;
    };
    const Case cases[] = {
        {0, TaskItem::Status::open, false},
        {2, TaskItem::Status::open, true},
        {2, TaskItem::Status::done, false},
    };
    for (const Case& c : cases) {
        const auto layout = TaskRowView::layout(fieldsOf(makeTask(1, "tea", c.status), c.index), kWidth, rows.measurer);
        EXPECT_EQ(layout.moveUp.has_value(), c.movesUp) << c.index;
        // The delete box is 12 × 12, inset 10 from the right edge: x = 300 − 22 = 278, and y = 6
        // centres it in a 24 pt row.
        EXPECT_EQ(layout.deleteControl, QRectF(kWidth - 10 - 12, 6, 12, 12));
        // The margins: 10 at the sides, 5 above and below one line.
        EXPECT_DOUBLE_EQ(layout.tick.left(), 10);
        // 14 pt line + 5 + 5 = 24.
        EXPECT_DOUBLE_EQ(layout.height, 24);
        // The title area stops 8 pt short of the next control to its right, which is move-up when
        // present and delete otherwise.
        EXPECT_DOUBLE_EQ(layout.titleArea.right(), (c.movesUp ? layout.moveUp->left() : layout.deleteControl.left()) - 8);
    }
}

TEST(TaskRowLayout, aLongTitleWrapsWhereTheCaptionsLeaveRoomAndTheRowGrows)
{
    RowContext rows;
    // 60 × 7 = 420 pt, wider than the title area, so it must wrap.
    const QString title(60, QLatin1Char('a'));
    const auto fields = fieldsOf(makeTask(1, title, TaskItem::Status::open, 30));
    const auto layout = TaskRowView::layout(fields, kWidth, rows.measurer);
    // 30 minutes gives the 3-character caption "30m": 21 pt plus a 6 pt gap are taken from the
    // title's room.
    EXPECT_DOUBLE_EQ(layout.title.width(), layout.titleArea.width() - 6 - 3 * 7);
    EXPECT_GT(layout.title.height(), 14);
    // The row grows with the wrapped title, plus 5 pt above and 5 pt below.
    EXPECT_DOUBLE_EQ(TaskRowView::fittingSize(fields, kWidth, rows.measurer).height(), layout.title.height() + 10);

    // Editing shows one line, whatever the title.
    auto editing = fields;
    editing.isEditing = true;
    EXPECT_DOUBLE_EQ(TaskRowView::fittingSize(editing, kWidth, rows.measurer).height(), 24);
}

TEST(TaskRowFill, flashingBeatsCurrentHoveredAndDraggedWhichBeatNothing)
{
    const Palette& p = Palette::black();
    const QColor none(0, 0, 0, 0);
    auto fields = fieldsOf(makeTask(7, "tea"));
    // Not hovered and with no flag set, the row is fully transparent.
    EXPECT_EQ(TaskRowView::rowFill(fields, false, p), none);
    EXPECT_EQ(TaskRowView::rowFill(fields, true, p), p.row);
    fields.isCurrent = true;
    EXPECT_EQ(TaskRowView::rowFill(fields, false, p), p.row);
    fields.isFlashing = true;
    // Flashing wins over hover and current, giving the raised colour.
    EXPECT_EQ(TaskRowView::rowFill(fields, true, p), p.raised);
    fields.isFlashing = false;
    fields.isCurrent = false;
    // A drag of some other task leaves this row unfilled. When the dragged id is this row's own
    // (7), the row is lifted and filled.
    fields.draggingID.set(8);
    EXPECT_EQ(TaskRowView::rowFill(fields, false, p), none);
    fields.draggingID.set(7);
    EXPECT_EQ(TaskRowView::rowFill(fields, false, p), p.row);

    // In a light scheme the row's tint is see-through: lifted, it carries the
    // panel's fill under it.
    const Palette light = palette(Colorway::light, false);
    // Lifted rows get an opaque fill: the palette's row tint composited over the panel fill, so
    // the rows beneath do not show through.
    const QColor lifted = TaskRowView::rowFill(fields, false, light);
    EXPECT_EQ(lifted.alpha(), 255);
    EXPECT_EQ(lifted, TaskRowView::composited(light.row, light.fill));
    // Compares only RGB, so the test fails if compositing drops the tint.
    EXPECT_NE(lifted.rgb(), light.fill.rgb()) << "still tinted";
}

TEST_F(TaskRowViewTest, theTickTogglesDoneBothWays)
{
    // The open task 11 should be marked done, and the done task 14 reopened.
    show({makeTask(11, "tea"), makeTask(14, "mail", TaskItem::Status::done)});
    clickAt(list->row(0), centreOf(list->row(0)->currentLayout().tick));
    clickAt(list->row(1), centreOf(list->row(1)->currentLayout().tick));
    EXPECT_EQ(log.calls, QStringList({"setDone(11,true)", "setDone(14,false)"}));
}

TEST_F(TaskRowViewTest, theControlsCallMoveUpAndDelete)
{
    show({makeTask(11, "tea"), makeTask(12, "mail"), makeTask(13, "run")});
    TaskRowView* third = list->row(2);
    // (150, 12) lies inside the 24 pt row, away from its corners.
    hover(third, QPointF(150, 12));
    ASSERT_TRUE(third->controlsShown());
    clickAt(third, centreOf(*third->currentLayout().moveUp));
    clickAt(third, centreOf(third->currentLayout().deleteControl));
    // Move-up passes the row's index minus one: row 2 moves to 1.
    EXPECT_EQ(log.calls, QStringList({"move(13,1)", "delete(13)"}));
}

TEST_F(TaskRowViewTest, aClickOnTheTitleAsksToEditIt)
{
    show({makeTask(11, "tea"), makeTask(12, "mail", TaskItem::Status::done)});
    // A click anywhere in the title area asks to edit; no rename happens here.
    clickAt(list->row(0), centreOf(list->row(0)->currentLayout().titleArea));
    // Done tasks can be renamed too.
    clickAt(list->row(1), centreOf(list->row(1)->currentLayout().titleArea));
    EXPECT_EQ(log.calls, QStringList({"setEditing(task 11)", "setEditing(task 12)"}));
}

TEST_F(TaskRowViewTest, theTopRowAndDoneRowsOfferOnlyDelete)
{
    show({makeTask(11, "tea"), makeTask(12, "mail"), makeTask(13, "done", TaskItem::Status::done)});
    // Row 0 is the top open row, and row 2 is done. Delete is clicked on both after a hover.
    for (int index : {0, 2}) {
        TaskRowView* row = list->row(index);
        hover(row, QPointF(150, 12));
        EXPECT_EQ(row->currentLayout().moveUp, std::nullopt);
        clickAt(row, centreOf(row->currentLayout().deleteControl));
    }
    EXPECT_EQ(log.calls, QStringList({"delete(11)", "delete(13)"}));
}

TEST_F(TaskRowViewTest, aTaskWithoutAnIdPassesMinusOne)
{
    TaskItem unsaved = makeTask(0, "tea");
    // With no id, every action below should pass −1.
    unsaved.id.reset();
    show({makeTask(11, "first"), unsaved});
    TaskRowView* row = list->row(1);
    hover(row, QPointF(150, 12));
    clickAt(row, centreOf(row->currentLayout().tick));
    clickAt(row, centreOf(row->currentLayout().titleArea));
    // Row 1 still has move-up, and it asks for index 0.
    clickAt(row, centreOf(*row->currentLayout().moveUp));
    clickAt(row, centreOf(row->currentLayout().deleteControl));
    EXPECT_EQ(log.calls, QStringList({"setDone(-1,true)", "setEditing(task -1)", "move(-1,0)", "delete(-1)"}));
}

TEST_F(TaskRowViewTest, hoverShowsTheControlsAndTheFillAndMovesWithThePointer)
{
    show({makeTask(11, "tea"), makeTask(12, "mail"), makeTask(13, "run")});
    TaskRowView* second = list->row(1);
    TaskRowView* third = list->row(2);
    // Hovering a row shows its controls.
    hover(second, QPointF(150, 12));
    EXPECT_TRUE(second->controlsShown());
    hover(third, QPointF(150, 12));
    leave(second);
    EXPECT_FALSE(second->isHovered());
    EXPECT_TRUE(third->isHovered());

    // The rounded corners lie outside the row.
    leave(third);
    // (1, 1) lies in the clipped corner, so the row does not count as hovered.
    hover(third, QPointF(1, 1));
    EXPECT_FALSE(third->isHovered());
}

TEST_F(TaskRowViewTest, whileTheTitleIsEditedTheControlsNeitherShowNorTakeClicks)
{
    show({makeTask(11, "tea"), makeTask(12, "mail")});
    // Editing reaches the rows only through update, which rebuilds every row's fields.
    list->editingID = 12;
    list->update();
    TaskRowView* row = list->row(1);
    hover(row, QPointF(150, 12));
    EXPECT_TRUE(row->isHovered());
    EXPECT_FALSE(row->controlsShown());
    // The delete box still has a place in the layout, but a click there must record nothing.
    clickAt(row, centreOf(row->currentLayout().deleteControl));
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(TaskRowViewTest, theRowHeightFollowsTheLaidOutRow)
{
    TaskRowView alone(rows.context, fieldsOf(makeTask(1, "tea")));
    // Before any layout, the row reports its initial height.
    EXPECT_DOUBLE_EQ(alone.rowHeight(), TaskRowView::kInitialRowHeight);

    // 80 × 7 = 560 pt wraps, so the row is taller than one line.
    show({makeTask(11, QString(80, QLatin1Char('w')))});
    EXPECT_GT(list->row(0)->rowHeight(), 24);
    EXPECT_EQ(list->row(0)->rowHeight(), list->row(0)->heightForWidth(RowList::kWidth));
}

TEST_F(TaskRowViewTest, theFillShowsTheCurrentAndFlashingRowsOnly)
{
    const Palette mint = palette(Colorway::mint, false);
    PaletteEnvironment::setPalette(&host, mint);
    show({makeTask(11, "tea"), makeTask(12, "mail"), makeTask(13, "run")});
    // Flashing is set on the row alone; a later list update would rebuild its fields and drop it.
    TaskRowView::Fields flashing = list->fieldsFor(2);
    flashing.isFlashing = true;
    list->row(2)->setFields(flashing);

    const QImage image = test::render(host);
    // Samples the middle of each row, 2 pt below its slot top. No row is hovered, so only the
    // current and flashing fills appear.
    const auto fillAt = [&](int index) { return image.pixelColor(RowList::kWidth / 2, list->slotTop(index) + 2); };
    // Row 0 is open and first, so it is current. The 0.02 tolerance allows for rounding of the
    // blended alpha.
    EXPECT_NEAR(fillAt(0).alphaF(), mint.row.alphaF(), 0.02);
    EXPECT_EQ(fillAt(1).alpha(), 0);
    EXPECT_NEAR(fillAt(2).alphaF(), mint.raised.alphaF(), 0.02);
}

namespace {

// Rows in their looks on one palette, with real text: normal, current,
// hovered, done, editing; and a list in the middle of a drag with its line.
void renderLooks(Colorway colorway, bool inNotch)
{
    RowContext rows;
    QtTextMeasurer measurer;
    // Both queue roles use the same manual queue, with a real Qt measurer in place of the fake
    // one.
    const ViewContext context{rows.queue, rows.queue, measurer};
    ActionLog log;

    const Palette colours = palette(colorway, inNotch);
    QWidget host;
    // The host paints the palette's fill, so the snapshots show rows over the panel colour.
    host.setAutoFillBackground(true);
    QPalette background = host.palette();
    background.setColor(QPalette::Window, colours.fill);
    host.setPalette(background);
    PaletteEnvironment::setPalette(&host, colours);

    RowList list(context, &host,
        {makeTask(1, "write the weekly notes", TaskItem::Status::open, 30, 15 * 60),
            makeTask(2, "answer mail"), makeTask(3, "stretch", TaskItem::Status::open, 90),
            makeTask(4, "rename me"), makeTask(5, "a long title that keeps going and wraps onto a second line here"),
            makeTask(6, "buy oat milk", TaskItem::Status::done)},
        log);
    // Id 4 is "rename me" at index 3, shown in its editing look.
    list.editingID = 4;
    list.update();
    // Tall enough for the last row plus some room below.
    host.resize(RowList::kWidth, list.slotTop(5) + 40);
    host.show();
    // Row 2, "stretch", shows the hovered look with its controls.
    hover(list.row(2), QPointF(150, 12));

    const QString name = QStringLiteral("task-rows-%1%2").arg(toString(colorway), inNotch ? "-notch" : "");
    test::saveSnapshot(test::render(host), name);

    // Row 1 dragged down by a row and a half: the line shows above row 4.
    leave(list.row(2));
    // Clears the hover and the editing so the drag snapshot starts from plain rows.
    list.editingID.reset();
    list.update();
    TaskRowView* dragged = list.row(1);
    // Points are given in host coordinates because the dragged row moves under the pointer. The
    // press is 12 pt into row 1 and the drag goes 40 pt down.
    pressAt(dragged, &host, QPoint(200, list.slotTop(1) + 12));
    dragTo(dragged, &host, QPoint(200, list.slotTop(1) + 12 + 40));
    test::saveSnapshot(test::render(host), name + QStringLiteral("-dragging"));
    // Release ends the drag so the list is not left mid-drag when it is destroyed.
    releaseAt(dragged, &host, QPoint(200, list.slotTop(1) + 12 + 40));
}

} // namespace

TEST(TaskRowLooks, everyLookRendersInEveryPalette)
{
    // Every colorway outside the notch, then two colorways inside it.
    for (Colorway colorway : kAllColorways) {
        renderLooks(colorway, false);
    }
    renderLooks(Colorway::black, true);
    renderLooks(Colorway::lavender, true);
}

namespace {

// Remembers the longest text it was asked to measure.
class LongestTextMeasurer final : public TextMeasurer {
public:
    double width(const QString& text, const QFont& font) const override
    {
        // Records the length before measuring, then defers to the fake measurer's 7 pt / 14 pt
        // sizes.
        longest = std::max(longest, text.size());
        return inner.width(text, font);
    }
    double wrappedHeight(const QString& text, const QFont& font, double width) const override
    {
        longest = std::max(longest, text.size());
        return inner.wrappedHeight(text, font, width);
    }

    FakeTextMeasurer inner{7, 14};
    // Mutable because the measuring methods are const.
    mutable qsizetype longest = 0;
};

} // namespace

TEST(TaskRowLayout, aPastedMegabyteTitleCostsABoundedLayout)
{
    QString title;
    // Repeats a 27-character phrase until the title has at least a million characters.
    while (title.size() < 1'000'000) {
        title += QStringLiteral("lorem ipsum dolor sit amet ");
    }
    const LongestTextMeasurer measurer;
    constexpr double kWidth = 300;

    const QSizeF row = TaskRowView::fittingSize(fieldsOf(makeTask(1, title)), kWidth, measurer);
    // The bound is the characters a line can hold at the narrowest advance, times the most lines a
    // title may wrap to.
    EXPECT_LE(measurer.longest, qsizetype(kWidth / TitleTruncator::kNarrowestAdvance) * TitleTruncator::kMaximumWrappedLines)
        << "what a row shows is bounded by its width and its lines";
    // The wrapped line limit × 14 pt, plus both margins and 1 pt of slack.
    EXPECT_LE(row.height(), TitleTruncator::kMaximumWrappedLines * 14 + 2 * TaskRowView::kVerticalMargin + 1);
    EXPECT_GT(row.height(), 10 * 14) << "it still shows many lines of it";

    // Resets the record so the leftover row is measured on its own.
    measurer.longest = 0;
    LeftoverRowView::fittingSize({makeTask(2, title), {}}, kWidth, measurer);
    EXPECT_LE(measurer.longest, qsizetype(kWidth / TitleTruncator::kNarrowestAdvance) * TitleTruncator::kMaximumWrappedLines);

    // An ordinary long title is never cut.
    EXPECT_EQ(TitleTruncator::wrappable(QString(300, QLatin1Char('x')), kWidth), QString(300, QLatin1Char('x')));
}

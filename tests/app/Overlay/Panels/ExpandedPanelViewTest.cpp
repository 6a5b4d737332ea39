/*
 * Tests ExpandedPanelView, the list panel with a header and progress ring, task rows, a leftovers
 * box, an add row, an optional warning line and colour swatches. Its static helpers (rowFields,
 * countLine, showsLeftovers, fittingSize, layout) are checked as plain functions of Fields. The
 * fixture builds a live view from a RowContext, sizes it to its natural height at kPanelWidth
 * unless a height is given, and records the actions it sends in an ActionLog. Later tests pass new
 * Fields through setFields, drain the context's queue where the panel defers work, and move the
 * pointer through Qt. They check that row views are kept across updates, that the list scrolls
 * only when the panel is cut short, and that hover marks stay on the row under the pointer.
 */
#include "app/Overlay/Panels/ExpandedPanelView.h"

#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/PanelHarness.h"
#include "app/Overlay/Rows/AddTaskRow.h"
#include "app/Overlay/Views/DragAutoScroller.h"
#include "app/Overlay/Rows/LeftoverRowView.h"
#include "app/Overlay/Rows/LeftoverSection.h"
#include "app/Overlay/Views/ProgressRing.h"
#include "app/Overlay/Views/SwatchRow.h"
#include "app/Overlay/Views/ThinScrollView.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace brindo;
using namespace brindo::test;

namespace {

// The rows are inset 6 on each side, so they are 360 − 12 = 348 wide.
constexpr int kPanelWidth = 360;

class ExpandedPanelViewTest : public ::testing::Test {
protected:
    // Replaces any earlier panel and always installs actions that log to the fixture's log, so
    // actions the caller set are overwritten.
    ExpandedPanelView& shownPanel(ExpandedPanelView::Fields fields, std::optional<int> height = std::nullopt)
    {
        fields.actions = panelActions(log);
        panel = std::make_unique<ExpandedPanelView>(rows.context);
        panel->setFields(fields);
        // Unless a height is given, the panel gets exactly the height it asks for at this width,
        // so its list fits without scrolling.
        const int natural = panel->heightForWidth(kPanelWidth);
        panel->resize(kPanelWidth, height.value_or(natural));
        panel->show();
        return *panel;
    }

    // The panel is declared last, so it is destroyed first, before the context it was built from
    // and the log its actions write to.
    RowContext rows;
    ActionLog log;
    std::unique_ptr<ExpandedPanelView> panel;
};

} // namespace

TEST(ExpandedPanelRows, everyRowGetsItsFlagsFromTheList)
{
    ExpandedPanelView::Fields fields;
    // Four tasks give three rows, since the leftover is left out; "swim" is done.
    fields.state = dayOf({dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim", TaskItem::Status::done), leftoverTask(4, "old")});
    fields.editing = EditTarget::task(2);
    fields.flashingIDs = {3, 99};
    const std::vector<TaskRowView::Fields> rows = ExpandedPanelView::rowFields(fields);
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        qint64 id;
        bool current, editing, flashing, last;
    };
    // The first open task is current, the edited id marks row 2, flashing id 3 marks row 3 while
    // the unknown 99 marks nothing, and only the last row is last. Every row gets the same
    // openCount of 2, counting write and read but neither the done task nor the leftover.
    const Expected expected[] = {
        {1, true, false, false, false},
        {2, false, true, false, false},
        {3, false, false, true, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].task.id, expected[i].id);
        EXPECT_EQ(rows[i].index, static_cast<int>(i));
        EXPECT_EQ(rows[i].isCurrent, expected[i].current) << i;
        EXPECT_EQ(rows[i].isEditing, expected[i].editing) << i;
        EXPECT_EQ(rows[i].isFlashing, expected[i].flashing) << i;
        EXPECT_EQ(rows[i].isLast, expected[i].last) << i;
        EXPECT_EQ(rows[i].openCount, 2) << i;
    }
}

TEST(ExpandedPanelRows, aDayAllDoneHandsEveryRowAnOpenCountOfZero)
{
    ExpandedPanelView::Fields fields;
    // With both of the day's tasks done, no row is current and the open count is 0; the leftover
    // still gets no row.
    fields.state = dayOf({dayTask(1, "a", TaskItem::Status::done), dayTask(2, "b", TaskItem::Status::done), leftoverTask(3, "c")});
    const std::vector<TaskRowView::Fields> rows = ExpandedPanelView::rowFields(fields);
    ASSERT_EQ(rows.size(), 2u);
    for (const TaskRowView::Fields& row : rows) {
        EXPECT_EQ(row.openCount, 0);
        EXPECT_FALSE(row.isCurrent);
    }
    EXPECT_TRUE(rows.back().isLast);
}

TEST(ExpandedPanelRows, aTaskWithoutAnIdIsNeverEditedNorFlashed)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "saved"), dayTask(std::nullopt, "new")});
    // An id of −1 in editing or flashing must not match a task whose id is empty.
    fields.editing = EditTarget::task(-1);
    fields.flashingIDs = {-1};
    const std::vector<TaskRowView::Fields> rows = ExpandedPanelView::rowFields(fields);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[1].isEditing);
    EXPECT_FALSE(rows[1].isFlashing);
    EXPECT_FALSE(ExpandedPanelView::isEditingNewTask(fields));
    fields.editing = EditTarget::newTask();
    EXPECT_TRUE(ExpandedPanelView::isEditingNewTask(fields));
    // Editing the new task is told apart from editing a row: it marks no task row.
    EXPECT_FALSE(ExpandedPanelView::rowFields(fields)[0].isEditing);
}

TEST(ExpandedPanelText, theCountLineLeavesLeftoversOut)
{
    EXPECT_EQ(ExpandedPanelView::countLine(dayOf({})), "0 of 0 done");
    EXPECT_EQ(ExpandedPanelView::countLine(dayOf({leftoverTask(1, "a"), leftoverTask(2, "b")})), "0 of 0 done");
    // Only the day's own tasks count: two of the three are done, and leftover "d" is left out.
    EXPECT_EQ(ExpandedPanelView::countLine(dayOf({dayTask(1, "a"), dayTask(2, "b", TaskItem::Status::done),
                  dayTask(3, "c", TaskItem::Status::done), leftoverTask(4, "d")})),
        "2 of 3 done");
    EXPECT_EQ(ExpandedPanelView::titleText(), "today's to-dos");
}

TEST(ExpandedPanelText, leftoversShowUnlessFoldedAwayToday)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "a")});
    EXPECT_FALSE(ExpandedPanelView::showsLeftovers(fields));
    fields.state = dayOf({leftoverTask(2, "b")});
    EXPECT_TRUE(ExpandedPanelView::showsLeftovers(fields));
    fields.leftoversHidden = true;
    // Leftovers show only when there is at least one and they have not been folded away.
    EXPECT_FALSE(ExpandedPanelView::showsLeftovers(fields));
}

TEST(ExpandedPanelLayout, partsStackWithTheirSpacingAndTheWarningSitsCloserToTheAddRow)
{
    RowContext rows;
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "a"), dayTask(2, "b")});
    const QSizeF natural = ExpandedPanelView::fittingSize(fields, kPanelWidth, rows.measurer);
    // Laid out at its natural size, nothing scrolls and every part sits at a fixed gap from the
    // one above it.
    const ExpandedPanelView::Layout at = ExpandedPanelView::layout(fields, natural, rows.measurer);
    EXPECT_FALSE(at.scrolls);
    EXPECT_DOUBLE_EQ(at.naturalHeight, natural.height());
    // Two 24-point rows 2 apart; the list reaches 10 past the 16-point padding.
    EXPECT_EQ(at.list, QRectF(6, at.list.top(), kPanelWidth - 12, 24 + 2 + 24));
    // The ring's right edge lines up with the 16-point padding: 360 − 16 = 344.
    EXPECT_DOUBLE_EQ(at.ring.right(), kPanelWidth - 16);
    // The add row sits 12 below the list, the swatches 12 below the add row, and the natural
    // height ends 6 below the swatches.
    EXPECT_DOUBLE_EQ(at.addRow.top(), at.list.bottom() + 12);
    EXPECT_EQ(at.warning, std::nullopt);
    EXPECT_DOUBLE_EQ(at.swatches.top(), at.addRow.bottom() + 12);
    EXPECT_DOUBLE_EQ(natural.height(), at.swatches.bottom() + 6);

    fields.addWarning = QStringLiteral("3pm already passed today · enter again to add anyway");
    const ExpandedPanelView::Layout warned =
        ExpandedPanelView::layout(fields, ExpandedPanelView::fittingSize(fields, kPanelWidth, rows.measurer), rows.measurer);
    ASSERT_TRUE(warned.warning);
    // A warning sits only 6 below the add row, and the swatches then move to 12 below the warning.
    EXPECT_DOUBLE_EQ(warned.warning->top(), warned.addRow.bottom() + 6);
    EXPECT_DOUBLE_EQ(warned.swatches.top(), warned.warning->bottom() + 12);
}

TEST(ExpandedPanelLayout, theListIsMeasuredWithItsLeftoversOnlyWhenNotFoldedAwayThatDay)
{
    const FakeTextMeasurer measurer;
    DayState day;
    day.day = QStringLiteral("2026-03-02");
    TaskItem task;
    task.id = 1;
    task.day = day.day;
    task.title = QStringLiteral("stretch");
    TaskItem leftover = task;
    leftover.id = 2;
    leftover.title = QStringLiteral("old");
    leftover.carriedFrom = QStringLiteral("2026-03-01");
    day.tasks = {task, leftover};
    DayState withoutLeftover = day;
    withoutLeftover.tasks = {task};

    NotchModel model;
    // The edit target is set here only to show that it does not change the measured height.
    model.editing.set(EditTarget::task(1)); // not measured
    // expandedListHeight returns a function of width; every call here measures at 380.
    const double shown = expandedListHeight(day, model, measurer)(380);
    const double none = expandedListHeight(withoutLeftover, model, measurer)(380);
    EXPECT_GT(shown, none);

    model.leftoversHiddenOn.set(day.day);
    // Hiding takes effect only when leftoversHiddenOn equals the state's day: the same day gives
    // the height without the leftover, and a different day gives back the height with it.
    EXPECT_EQ(expandedListHeight(day, model, measurer)(380), none);
    model.leftoversHiddenOn.set(QStringLiteral("2026-03-01"));
    EXPECT_EQ(expandedListHeight(day, model, measurer)(380), shown) << "folded on another day";

    model.addWarning.set(QStringLiteral("already on the list"));
    // An add warning makes the measured height larger.
    EXPECT_GT(expandedListHeight(day, model, measurer)(380), shown) << "the warning line counts";
}

TEST(ExpandedPanelLayout, aPanelCutShortScrollsItsListInTheRoomLeft)
{
    RowContext rows;
    ExpandedPanelView::Fields fields;
    for (int i = 1; i <= 12; ++i) {
        fields.state.tasks.append(dayTask(i, QStringLiteral("task %1").arg(i)));
    }
    const double natural = ExpandedPanelView::fittingSize(fields, kPanelWidth, rows.measurer).height();
    const ExpandedPanelView::Layout fits = ExpandedPanelView::layout(fields, QSizeF(kPanelWidth, natural), rows.measurer);
    EXPECT_FALSE(fits.scrolls);
    const ExpandedPanelView::Layout cut =
        ExpandedPanelView::layout(fields, QSizeF(kPanelWidth, natural - 100), rows.measurer);
    // Cut 100 short of its natural height, the panel takes all 100 from its list, which then
    // scrolls, while every other part keeps its size and the swatches still end 6 above the
    // bottom.
    EXPECT_TRUE(cut.scrolls);
    EXPECT_DOUBLE_EQ(cut.list.height(), fits.list.height() - 100);
    EXPECT_DOUBLE_EQ(cut.swatches.bottom() + 6, natural - 100);
}

TEST_F(ExpandedPanelViewTest, aListThatFitsHasNoScrollContainerAndItsRowsNoScroller)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write"), dayTask(2, "read")});
    ExpandedPanelView& shown = shownPanel(fields);
    EXPECT_FALSE(shown.showsScrollContainer());
    ASSERT_EQ(shown.rowViews().size(), 2u);
    // Without a scroll container the rows have no auto-scroller to find.
    EXPECT_EQ(DragAutoScroller::find(shown.rowViews()[0]), nullptr);
    // QRect::bottom() is the last pixel row inside the widget, so the next row's y is that bottom
    // plus 1, plus the 2-point gap.
    EXPECT_EQ(shown.rowViews()[1]->y(), shown.rowViews()[0]->geometry().bottom() + 1 + 2);
    EXPECT_EQ(shown.rowViews()[0]->width(), kPanelWidth - 12);
}

TEST_F(ExpandedPanelViewTest, aListCutShortScrollsAndItsRowsFindTheScroller)
{
    ExpandedPanelView::Fields fields;
    for (int i = 1; i <= 12; ++i) {
        fields.state.tasks.append(dayTask(i, QStringLiteral("task %1").arg(i)));
    }
    // 260 is less than twelve rows need, so the list has to scroll.
    ExpandedPanelView& shown = shownPanel(fields, 260);
    ASSERT_TRUE(shown.showsScrollContainer());
    ASSERT_NE(shown.scrollView(), nullptr);
    ASSERT_EQ(shown.rowViews().size(), 12u);
    // Each row finds the scroll view's own auto-scroller through DragAutoScroller::find.
    EXPECT_EQ(DragAutoScroller::find(shown.rowViews()[0]), &shown.scrollView()->autoScroller());
    EXPECT_GT(shown.scrollView()->contentHeight(), shown.scrollView()->height());
    // Given its whole height again, the list drops the container.
    shown.resize(kPanelWidth, shown.heightForWidth(kPanelWidth));
    EXPECT_FALSE(shown.showsScrollContainer());
    EXPECT_EQ(shown.rowViews().size(), 12u);
}

TEST_F(ExpandedPanelViewTest, newFieldsThatNoLongerFitScrollOnlyIfThePanelStaysShort)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write")});
    // The panel keeps the height it was given for one task, so the twelve added below do not fit.
    ExpandedPanelView& shown = shownPanel(fields);
    TaskRowView* write = shown.rowViews().at(0);
    for (int i = 2; i <= 12; ++i) {
        fields.state.tasks.append(dayTask(i, QStringLiteral("task %1").arg(i)));
    }
    fields.actions = panelActions(log);
    // setFields leaves the switch to the scroll container to the context's queue: until that runs,
    // the plain list and the original row views stay, and after draining the panel scrolls and
    // shows all twelve rows.
    shown.setFields(fields);
    // Same turn: the panel still shows the plain list and its rows.
    EXPECT_FALSE(shown.showsScrollContainer());
    EXPECT_EQ(shown.rowViews().at(0), write);
    rows.queue.runUntilIdle();
    EXPECT_TRUE(shown.showsScrollContainer());
    EXPECT_EQ(shown.rowViews().size(), 12u);
}

TEST_F(ExpandedPanelViewTest, rowsKeepTheirViewsAcrossUpdatesAndTakeTheLatestFlags)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write"), dayTask(2, "read")});
    ExpandedPanelView& shown = shownPanel(fields);
    TaskRowView* read = shown.rowViews()[1];
    // Swapping the order and flashing id 2 must move the existing "read" view to the top, not make
    // a new one, and give it the new index, current and flashing flags.
    fields.state = dayOf({dayTask(2, "read"), dayTask(1, "write")});
    fields.flashingIDs = {2};
    fields.actions = panelActions(log);
    shown.setFields(fields);
    ASSERT_EQ(shown.rowViews().size(), 2u);
    EXPECT_EQ(shown.rowViews()[0], read);
    EXPECT_TRUE(read->fields().isFlashing);
    EXPECT_TRUE(read->fields().isCurrent);
    EXPECT_EQ(read->fields().index, 0);
    // Each row also carries the panel's current drop index.
    EXPECT_EQ(read->fields().dropIndex, shown.dropIndex());
}

TEST_F(ExpandedPanelViewTest, aBackgroundClickEndsEditingAndOtherwiseAsksNothing)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write")});
    ExpandedPanelView& shown = shownPanel(fields);
    // The layout is computed from the same fields and size as the shown panel, to find where the
    // title and the add row sit.
    const ExpandedPanelView::Layout at = ExpandedPanelView::layout(shown.fields(), QSizeF(shown.size()), rows.measurer);
    QTest::mouseClick(&shown, Qt::LeftButton, {}, at.title.center().toPoint());
    // With nothing being edited, a click on the panel's background sends no action.
    EXPECT_TRUE(log.calls.isEmpty());

    fields.editing = EditTarget::task(1);
    fields.actions = panelActions(log);
    shown.setFields(fields);
    // The header lets clicks through, the ring included.
    QTest::mouseClick(&shown, Qt::LeftButton, {}, at.title.center().toPoint());
    QTest::mouseClick(shown.progressRing(), Qt::LeftButton);
    // The title, the ring and the panel's left margin level with the add row each end the edit,
    // giving one setEditing(none) apiece.
    QTest::mouseClick(&shown, Qt::LeftButton, {}, QPoint(4, static_cast<int>(at.addRow.center().y())));
    EXPECT_EQ(log.calls, (QStringList{"setEditing(none)", "setEditing(none)", "setEditing(none)"}));
}

TEST_F(ExpandedPanelViewTest, theAddRowAndSwatchesGetTheirShareOfTheFields)
{
    ExpandedPanelView::Fields fields;
    fields.editing = EditTarget::newTask();
    fields.colorway = Colorway::light;
    fields.inNotch = true;
    ExpandedPanelView& shown = shownPanel(fields);
    EXPECT_TRUE(shown.addRow()->fields().isEditing);
    EXPECT_TRUE(shown.addRow()->field()->isVisible());
    EXPECT_EQ(shown.swatchRow()->swatchButtons().size(), 5u);
    // There are five swatches and the first is checked for the light colorway; the third is mint,
    // and clicking it asks for mint.
    EXPECT_TRUE(shown.swatchRow()->swatchButtons()[0]->isChecked());
    QAbstractButton* mint = shown.swatchRow()->swatchButtons()[2];
    QTest::mouseClick(mint, Qt::LeftButton, {}, mint->rect().center());
    EXPECT_EQ(log.calls, QStringList{"setColorway(mint)"});
    // An empty day gives the ring zero of zero.
    EXPECT_EQ(shown.progressRing()->fields(), (ProgressRing::Fields{0, 0}));
}

TEST_F(ExpandedPanelViewTest, aWarningLineShowsBetweenTheAddRowAndTheSwatches)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write")});
    ExpandedPanelView& shown = shownPanel(fields);
    const int swatchesBefore = shown.swatchRow()->y();
    fields.addWarning = QStringLiteral("3pm already passed today · enter again to add anyway");
    fields.actions = panelActions(log);
    shown.setFields(fields);
    // The panel is resized to its new natural height each time, as its owner would, before the
    // swatches' position is read.
    shown.resize(kPanelWidth, shown.heightForWidth(kPanelWidth));
    EXPECT_GT(shown.swatchRow()->y(), swatchesBefore);
    fields.addWarning.reset();
    shown.setFields(fields);
    shown.resize(kPanelWidth, shown.heightForWidth(kPanelWidth));
    // Removing the warning puts the swatches back at exactly their earlier y.
    EXPECT_EQ(shown.swatchRow()->y(), swatchesBefore);
}

TEST_F(ExpandedPanelViewTest, theLeftoversBoxFollowsTheRowsAndGoesWhenFoldedAway)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write"), leftoverTask(5, "old one")});
    ExpandedPanelView& shown = shownPanel(fields);
    LeftoverSection* box = shown.leftoverSection();
    ASSERT_NE(box, nullptr);
    // The box starts 2 below the first row's last pixel, like the next task row would.
    EXPECT_EQ(box->y(), shown.rowViews()[0]->geometry().bottom() + 1 + 2);
    EXPECT_EQ(box->fields().leftoversOpen, false);
    // Unfolded: the same box, now with its rows, while the panel waits to be
    // made taller.
    fields.leftoversOpen = true;
    fields.actions = panelActions(log);
    shown.setFields(fields);
    shown.resize(kPanelWidth, shown.heightForWidth(kPanelWidth));
    // Draining the queue confirms that no deferred switch to the scroll container follows once the
    // panel has been given its new height.
    rows.queue.runUntilIdle();
    EXPECT_FALSE(shown.showsScrollContainer());
    EXPECT_EQ(shown.leftoverSection(), box);
    EXPECT_EQ(box->rowViews().size(), 1u);
    // Folded away for today: no box at all, and without an animation the
    // old one goes at once.
    const QPointer<LeftoverSection> folded = box;
    // Hiding takes the box away in the same call; it is hidden at once and deleted later, so the
    // QPointer stays set until deferred deletes are sent and is null after.
    fields.leftoversHidden = true;
    shown.setFields(fields);
    EXPECT_EQ(shown.leftoverSection(), nullptr);
    ASSERT_TRUE(folded);
    EXPECT_FALSE(folded->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(folded);
}

TEST_F(ExpandedPanelViewTest, theLastLeftoverBroughtInFadesTheBoxOut)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write"), leftoverTask(5, "old one")});
    fields.leftoversOpen = true;
    ExpandedPanelView& shown = shownPanel(fields);
    QPointer<LeftoverSection> box = shown.leftoverSection();
    fields.state = dayOf({dayTask(1, "write"), dayTask(5, "old one")});
    fields.actions = panelActions(log);
    // The update runs inside a 0.3-second animation, so the removed box stays visible while it
    // fades.
    withAnimation(Animation::easeInOut(0.3), [&] { shown.setFields(fields); });
    EXPECT_EQ(shown.leftoverSection(), nullptr);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    // 0.4 seconds is past the 0.3-second fade, after which the box is deleted on the next deferred
    // delete.
    rows.queue.advance(0.4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

// Panels in their main states, in every scheme, at twice the pixels.
TEST(ExpandedPanelSnapshot, panelSheet)
{
    ManualMainQueue queue;
    AnimationDriver driver(queue, queue);
    QtTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};

    TaskItem timed = dayTask(1, "stretch the legs");
    timed.durationMinutes = 30;
    TaskItem reminder = dayTask(2, "call mom");
    reminder.scheduledMinute = 15 * 60;
    struct Form {
        ExpandedPanelView::Fields fields;
        bool inNotch;
    };
    std::vector<Form> forms;
    {
        ExpandedPanelView::Fields f;
        f.state = dayOf({timed, reminder, dayTask(3, "reply to the landlord about the heating", TaskItem::Status::done),
            leftoverTask(7, "water the plants"), leftoverTask(8, "taxes")});
        f.leftoversOpen = true;
        f.addWarning = QStringLiteral("3pm already passed today · enter again to add anyway");
        f.editing = EditTarget::newTask();
        forms.push_back({f, false});
    }
    {
        ExpandedPanelView::Fields f;
        f.state = dayOf({dayTask(1, "write the report", TaskItem::Status::done), dayTask(2, "swim", TaskItem::Status::done),
            leftoverTask(7, "water the plants", QStringLiteral("2026-02-27"))});
        forms.push_back({f, true});
    }
    {
        ExpandedPanelView::Fields f;
        f.state = dayOf({});
        forms.push_back({f, true});
    }
    constexpr int kScale = 2;
    constexpr int kGap = 12;
    std::vector<int> heights;
    int rowHeight = 0;
    for (const Form& form : forms) {
        // Heights are rounded up to whole points, and each sheet row is as tall as the tallest
        // form.
        heights.push_back(static_cast<int>(std::ceil(ExpandedPanelView::fittingSize(form.fields, kPanelWidth, measurer).height())));
        rowHeight = std::max(rowHeight, heights.back());
    }
    const std::vector<Colorway> schemes = {Colorway::black, Colorway::light, Colorway::lavender, Colorway::mint,
        Colorway::babyBlue, Colorway::babyPink};
    // For three forms and six colorways the sheet is (360 + 12) × 3 wide and (rowHeight + 12) × 6
    // tall, doubled for the scale.
    QImage sheet(QSize((kPanelWidth + kGap) * static_cast<int>(forms.size()), (rowHeight + kGap) * static_cast<int>(schemes.size())) * kScale,
        QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    sheet.fill(QColor(0x9a, 0x9a, 0xa0));
    QPainter painter(&sheet);
    for (size_t s = 0; s < schemes.size(); ++s) {
        for (size_t i = 0; i < forms.size(); ++i) {
            // A form is drawn as in the notch only in the black and lavender colorways; in the
            // others the flag is cleared.
            const bool inNotch = forms[i].inNotch && (schemes[s] == Colorway::black || schemes[s] == Colorway::lavender);
            const Palette p = palette(schemes[s], inNotch);
            QWidget host;
            host.resize(kPanelWidth, heights[i]);
            PaletteEnvironment::setPalette(&host, p);
            auto* panel = new ExpandedPanelView(context, &host);
            ExpandedPanelView::Fields fields = forms[i].fields;
            fields.colorway = schemes[s];
            fields.inNotch = inNotch;
            panel->setFields(fields);
            panel->setGeometry(0, 0, kPanelWidth, heights[i]);
            host.show();
            // The form that edits the new task gets text typed into its add field, so that field
            // shows content in the snapshot.
            if (fields.editing) {
                QTest::keyClicks(panel->addRow()->field(), "call mom @3pm");
            }
            const QPoint at(static_cast<int>(i) * (kPanelWidth + kGap), static_cast<int>(s) * (rowHeight + kGap));
            QPainterPath shape;
            // The palette's fill is painted as a rounded shape behind each panel before the
            // rendered host is drawn over it.
            shape.addRoundedRect(QRectF(at, QSizeF(kPanelWidth, heights[i])), 16, 16);
            painter.fillPath(shape, p.fill);
            painter.drawImage(at, test::render(host, kScale));
        }
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("expanded-panels"));
    SUCCEED();
}

TEST_F(ExpandedPanelViewTest, equalFieldsLayNothingOutAgainButPassTheLatestActions)
{
    ExpandedPanelView::Fields fields;
    fields.state = dayOf({dayTask(1, "write"), dayTask(2, "read"), leftoverTask(4, "old")});
    ExpandedPanelView& shown = shownPanel(fields);
    // Records how many width measurements the first layout made, so a second layout would show up
    // as more calls.
    const int measured = rows.measurer.widthCalls();

    // The root rebuilds the fields on every change of the model, shown here or not.
    ActionLog later;
    fields.actions = panelActions(later);
    // Fields equal to the current ones apart from their actions must cause no new layout.
    shown.setFields(fields);
    EXPECT_EQ(rows.measurer.widthCalls(), measured) << "nothing was measured again";

    TaskRowView* row = shown.rowViews().front();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->currentLayout().tick.center().toPoint());
    // The click goes to the new log and nothing reaches the old one, so the rows were given the
    // new actions without being laid out again.
    EXPECT_EQ(later.calls, QStringList{QStringLiteral("setDone(1,true)")}) << "the rows have the latest actions";
    EXPECT_TRUE(log.calls.isEmpty());
}

namespace {

// Where a part of a row (a task row, a leftover row or, for the header line,
// the leftovers box) lies in it.
using PartOf = std::function<QPointF(const QWidget&)>;

// Turns a function of a task row's layout into a PartOf; the widget passed in must be a
// TaskRowView.
PartOf ofTaskRow(const std::function<QPointF(const TaskRowView::Layout&)>& part)
{
    return [part](const QWidget& row) { return part(static_cast<const TaskRowView&>(row).currentLayout()); };
}

const PartOf moveUpControl = ofTaskRow([](const TaskRowView::Layout& at) { return at.moveUp->center(); });
const PartOf deleteControl = ofTaskRow([](const TaskRowView::Layout& at) { return at.deleteControl.center(); });
const PartOf tick = ofTaskRow([](const TaskRowView::Layout& at) { return at.tick.center(); });
// The title's last line: on a title that wraps, the row below takes its place
// when the title gets short.
const PartOf titleEnd =
    ofTaskRow([](const TaskRowView::Layout& at) { return QPointF(at.title.left() + 8, at.title.bottom() - 3); });
const PartOf plus = [](const QWidget& row) {
    return static_cast<const LeftoverRowView&>(row).plusButtonRect().center();
};
const PartOf cross = [](const QWidget& row) {
    return static_cast<const LeftoverRowView&>(row).crossButtonRect().center();
};
// On the leftovers box's header line, over its count.
const PartOf headerLine = [](const QWidget&) {
    // Returns the same point in the box's coordinates whatever widget it is given.
    return QPointF(LeftoverSection::kBoxInset + LeftoverSection::kHeaderHorizontalPadding + 24,
        LeftoverSection::kTopGap + LeftoverSection::kHeaderVerticalPadding + 4);
};
const PartOf rowMiddle = [](const QWidget& row) { return QRectF(row.rect()).center(); };

// Where the pointer rests on the leftovers box's header line, not on a row.
const QString boxHeader;

// The task row or leftover row showing `title`; the leftovers box for the
// header.
QWidget* rowTitled(const ExpandedPanelView& panel, const QString& title)
{
    // Searches the task rows first, then the rows of the leftovers box if there is one, and
    // returns nullptr when no row has that title.
    LeftoverSection* box = panel.leftoverSection();
    if (title == boxHeader) {
        return box;
    }
    for (TaskRowView* row : panel.rowViews()) {
        if (row != nullptr && row->fields().task.title == title) {
            return row;
        }
    }
    for (LeftoverRowView* row : box == nullptr ? std::vector<LeftoverRowView*>() : box->rowViews()) {
        if (row != nullptr && row->fields().task.title == title) {
            return row;
        }
    }
    return nullptr;
}

QPoint pointOn(const ExpandedPanelView& panel, const QString& title, const PartOf& part)
{
    QWidget* row = rowTitled(panel, title);
    // Maps the part's row-local point into the panel's coordinates; when no row matches it returns
    // a default QPoint.
    return row == nullptr ? QPoint() : row->mapTo(&panel, part(*row).toPoint());
}

// The titles of the rows of either kind that show their hover marks, one
// line: a task row's fill, move-up and delete, a leftover's fill, inked plus
// and cross, in a box that stays or in one fading out.
std::string markedRows(const ExpandedPanelView& panel)
{
    // Task rows count when visible and either hovered or showing their controls; leftover rows
    // count when visible and hovered. Leftover rows are found by findChildren, so rows in a box
    // that is fading out count as well. Titles are joined with " + ", task rows first, and the
    // result is empty when no row is marked.
    QStringList marked;
    for (TaskRowView* row : panel.rowViews()) {
        if (row != nullptr && row->isVisible() && (row->isHovered() || row->controlsShown())) {
            marked.append(row->fields().task.title);
        }
    }
    for (LeftoverRowView* row : panel.findChildren<LeftoverRowView*>()) {
        if (row->isVisible() && row->isHovered()) {
            marked.append(row->fields().task.title);
        }
    }
    return marked.join(QStringLiteral(" + ")).toStdString();
}

} // namespace

// Rows that change places under a pointer that stays put: the hover, with its
// fill and its marks, is on the row under the pointer, and when the pointer
// then moves on, on the row it reaches and on no other, task row or leftover.
// The pointer comes through the window, as the window system hands it to Qt,
// so Qt's own idea of the widget under it takes part.
TEST_F(ExpandedPanelViewTest, afterRowsMoveUnderAStillPointerOnlyTheRowUnderThePointerShowsItsMarks)
{
    const QString longTitle = QStringLiteral("a title long enough to wrap onto a second line of the row");
    struct Case {
        const char* name;
        std::vector<TaskItem> before;
        // Where the pointer rests, and whether it clicks there.
        QString restingOn;
        PartOf part;
        std::optional<QString> asked;
        // The list the store then hands back, and the row now under the pointer.
        std::vector<TaskItem> after;
        QString nowUnder;
        // The row the pointer then moves to, in one step.
        QString movesTo;
        // The leftovers box was folded away for the day.
        bool foldedAway = false;
        // The list the store hands back comes in an animation: a box that
        // goes fades out where it stood.
        bool animated = false;
    };
    // The three leftovers that withLeftovers appends after the given tasks.
    const std::vector<TaskItem> leftovers = {leftoverTask(4, "old1"), leftoverTask(5, "old2"), leftoverTask(6, "old3")};
    const auto withLeftovers = [&](std::vector<TaskItem> tasks) {
        tasks.insert(tasks.end(), leftovers.begin(), leftovers.end());
        return tasks;
    };
    const std::vector<Case> cases = {
        {"move up", {dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim")}, "read", moveUpControl,
            QStringLiteral("move(2,0)"), {dayTask(2, "read"), dayTask(1, "write"), dayTask(3, "swim")}, "write",
            "swim"},
        {"move up, then to the row moved", {dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim")}, "read",
            moveUpControl, QStringLiteral("move(2,0)"), {dayTask(2, "read"), dayTask(1, "write"), dayTask(3, "swim")},
            "write", "read"},
        {"delete", {dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim")}, "read", deleteControl,
            QStringLiteral("delete(2)"), {dayTask(1, "write"), dayTask(3, "swim")}, "swim", "write"},
        {"tick", {dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim")}, "read", tick,
            QStringLiteral("setDone(2,true)"),
            {dayTask(1, "write"), dayTask(3, "swim"), dayTask(2, "read", TaskItem::Status::done)}, "swim", "write"},
        {"undo", {dayTask(1, "write"), dayTask(3, "swim"), dayTask(4, "run")}, "swim", rowMiddle, std::nullopt,
            {dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim"), dayTask(4, "run")}, "read", "run"},
        {"rename", {dayTask(1, longTitle), dayTask(2, "read"), dayTask(3, "swim")}, longTitle, titleEnd, std::nullopt,
            {dayTask(1, "short"), dayTask(2, "read"), dayTask(3, "swim")}, "read", "swim"},
        {"let go", withLeftovers({dayTask(1, "write")}), "old1", cross, QStringLiteral("delete(4)"),
            {dayTask(1, "write"), leftoverTask(5, "old2"), leftoverTask(6, "old3")}, "old2", "old3"},
        {"bring in", withLeftovers({dayTask(1, "write")}), "old2", plus, QStringLiteral("bringIn(5)"),
            {dayTask(1, "write"), dayTask(5, "old2"), leftoverTask(4, "old1"), leftoverTask(6, "old3")}, "old1",
            "old3"},
        {"bring in the last, the box fading", {dayTask(1, "write"), leftoverTask(4, "old1")}, "old1", plus,
            QStringLiteral("bringIn(4)"), {dayTask(1, "write"), dayTask(4, "old1")}, "", "write", false, true},
        {"fold away", withLeftovers({dayTask(1, "write")}), boxHeader, headerLine,
            QStringLiteral("setLeftoversOpen(false)"), withLeftovers({dayTask(1, "write")}), "", "write", true},
        {"delete, then onto a leftover", withLeftovers({dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim")}),
            "read", deleteControl, QStringLiteral("delete(2)"),
            withLeftovers({dayTask(1, "write"), dayTask(3, "swim")}), "swim", "old2"},
        {"rename above the leftovers", withLeftovers({dayTask(1, longTitle)}), "old1", rowMiddle, std::nullopt,
            withLeftovers({dayTask(1, "short")}), "old2", "short"},
        {"undo above the leftovers", withLeftovers({dayTask(1, "write")}), "old3", rowMiddle, std::nullopt,
            withLeftovers({dayTask(1, "write"), dayTask(2, "read")}), "old2", "read"},
        {"undo onto the leftovers", withLeftovers({dayTask(1, "write")}), "old2", rowMiddle, std::nullopt,
            withLeftovers({dayTask(1, "write"), dayTask(2, "read"), dayTask(3, "swim"), dayTask(7, "run")}), "run",
            "old1"},
    };
    // Each case starts from a cleared log and a freshly built panel with the leftovers box open.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        log.calls.clear();
        ExpandedPanelView::Fields fields;
        fields.state = dayOf(k.before);
        fields.leftoversOpen = true;
        ExpandedPanelView& shown = shownPanel(fields);
        // Waiting for the window to be exposed lets pointer events sent to the window reach the
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        QWindow* window = shown.windowHandle();
        // The row under the pointer is kept before the update, so the move cases can check that
        // the same view moved up.
        QWidget* clicked = rowTitled(shown, k.restingOn);

        const QPoint resting = pointOn(shown, k.restingOn, k.part);
        QTest::mouseMove(&shown, resting);
        ASSERT_EQ(markedRows(shown), k.restingOn.toStdString());
        if (k.asked) {
            // The click goes through the window, not straight to the widget, so Qt's own hit
            // testing decides which row receives it.
            QTest::mouseClick(window, Qt::LeftButton, {}, resting);
            ASSERT_EQ(log.calls, QStringList{*k.asked});
        }

        fields.state = dayOf(k.after);
        // A case that folds the box away both closes it and hides it for the day.
        fields.leftoversOpen = !k.foldedAway;
        fields.leftoversHidden = k.foldedAway;
        fields.actions = panelActions(log);
        if (k.animated) {
            withAnimation(Animation::easeInOut(0.3), [&] { shown.setFields(fields); });
        } else {
            shown.setFields(fields);
        }
        // The window takes the list's new height, as the controller sizes it.
        shown.resize(kPanelWidth, shown.heightForWidth(kPanelWidth));
        // Draining the queue runs deferred work, including the end of any fade, before the marks
        // are read.
        rows.queue.runUntilIdle();
        EXPECT_EQ(markedRows(shown), k.nowUnder.toStdString()) << "the row that came under the still pointer";
        if (k.asked && k.asked->startsWith(QStringLiteral("move"))) {
            EXPECT_EQ(shown.rowViews()[0], clicked) << "the clicked row moved up, keeping its view";
        }

        QTest::mouseMove(&shown, pointOn(shown, k.movesTo, rowMiddle));
        EXPECT_EQ(markedRows(shown), k.movesTo.toStdString()) << "the pointer moved on";

        // Off the rows, onto the add row below them.
        QTest::mouseMove(&shown, shown.addRow()->geometry().center());
        EXPECT_EQ(markedRows(shown), "") << "the pointer left the rows";
        // Leaves the pointer outside the window, so nothing is hovered when the next case starts.
        QTest::mouseMove(&shown, QPoint(shown.width() / 2, shown.height() + 40));
        // Destroys this case's panel before the next one is built.
        panel.reset();
    }
}

// Scrolling under a still pointer moves the rows as a move up does: the marks
// go to the row the list brings under the pointer.
TEST_F(ExpandedPanelViewTest, aListScrolledUnderAStillPointerMarksTheRowNowUnderIt)
{
    ExpandedPanelView::Fields fields;
    for (int i = 1; i <= 12; ++i) {
        fields.state.tasks.append(dayTask(i, QStringLiteral("task %1").arg(i)));
    }
    // 260 is short enough for twelve rows to scroll.
    ExpandedPanelView& shown = shownPanel(fields, 260);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    ASSERT_NE(shown.scrollView(), nullptr);
    QTest::mouseMove(&shown, pointOn(shown, QStringLiteral("task 2"), rowMiddle));
    ASSERT_EQ(markedRows(shown), "task 2");

    // One step is a row's height plus the gap between rows, so scrolling by it brings the next
    // row, task 3, under the still pointer.
    const int step = shown.rowViews()[0]->height() + static_cast<int>(TaskRowView::kRowGap);
    shown.scrollView()->verticalScrollBar()->setValue(step);
    EXPECT_EQ(markedRows(shown), "task 3");

    QTest::mouseMove(&shown, pointOn(shown, QStringLiteral("task 4"), rowMiddle));
    // Moving the pointer afterwards marks the row it reaches and no other.
    EXPECT_EQ(markedRows(shown), "task 4");
}

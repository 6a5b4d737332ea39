/*
 * Tests the leftover box at three levels: static text helpers, the pure layout computed from
 * fields, width and a measurer, and live widgets clicked with QTest. Each click turns into an
 * action call, which the ActionLog records as a string that the tests compare. The click tests
 * compute a layout separately and aim the pointer at its rects. That works because the fixture
 * sizes the section to heightForWidth, so the widget's geometry matches the layout computed for
 * the same width.
 */
#include "app/Overlay/Rows/LeftoverSection.h"

#include "app/Overlay/PanelHarness.h"
#include "app/Overlay/Rows/AddAllButton.h"
#include "app/Overlay/Rows/LeftoverRowView.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace brindo;
using namespace brindo::test;

namespace {

// Sends a synthetic enter event at local point (1, 1) straight to the view, with the global
// positions mapped from that point. This gives the row its hover state without moving a real
// pointer, and hover decides whether a cross click counts and whether the fill paints.
void enter(QWidget* view)
{
    QEnterEvent event(QPointF(1, 1), view->mapToGlobal(QPointF(1, 1)), view->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(view, &event);
}

class LeftoverSectionTest : public ::testing::Test {
protected:
    // Replaces any earlier section, so the returned reference stays valid only until the next
    // call. Sizing to heightForWidth(300) makes the widget as tall as its layout, so rects from
    // LeftoverSection::layout at box.width() land on the drawn parts.
    LeftoverSection& shown(const DayState& state, bool open)
    {
        section = std::make_unique<LeftoverSection>(rows.context);
        section->setFields({state, open, panelActions(log)});
        section->resize(300, section->heightForWidth(300));
        section->show();
        return *section;
    }

    RowContext rows;
    // Records each panel action as a string such as "setLeftoversOpen(true)" or "bringIn(4)";
    // panelActions(log) routes the section's actions into it.
    ActionLog log;
    std::unique_ptr<LeftoverSection> section;
};

} // namespace

// The count is the number of leftovers, and the day named is the latest of their days. The second
// and third cases list the same two days in opposite order and still get one header. With no
// leftovers at all, dayName still yields "yesterday".
TEST(LeftoverSectionText, theHeaderCountsTheLeftoversAndNamesTheLatestDay)
{
    struct Case {
        std::vector<QString> from;
        QString header;
    };
    const Case cases[] = {
        {{"2026-03-01"}, "1 from yesterday"},
        {{"2026-02-27", "2026-02-28"}, "2 from saturday"},
        {{"2026-02-28", "2026-02-27"}, "2 from saturday"},
        {{"2026-02-20", "2026-02-20", "2026-02-20"}, "3 from earlier"},
    };
    for (const Case& c : cases) {
        std::vector<TaskItem> tasks;
        for (const QString& day : c.from) {
            // Ids run 1, 2, 3 by position, so every task in a case is distinct.
            tasks.push_back(leftoverTask(static_cast<qint64>(tasks.size() + 1), "old", day));
        }
        const DayState state = dayOf(tasks);
        EXPECT_EQ(LeftoverSection::headerText(state.leftovers().size(), LeftoverSection::dayName(state)), c.header);
    }
    EXPECT_EQ(LeftoverSection::dayName(dayOf({})), "yesterday");
    EXPECT_EQ(LeftoverSection::arrowText(), QString(QChar(0x21A9)));
}

TEST(LeftoverSectionText, theHeaderSaysWhetherTheBoxIsOpen)
{
    EXPECT_EQ(LeftoverSection::accessibilityLabel(1, "yesterday", false), "1 from yesterday, folded");
    EXPECT_EQ(LeftoverSection::accessibilityLabel(2, "friday", true), "2 from friday, open");
    EXPECT_EQ(LeftoverRowView::accessibilityLabel(makeTask(1, "call mom")), "call mom, from an earlier day");
}

// Traced at width 300: the box is inset 10 on each side, so it runs from 10 to 290. Folded, the
// box ends where its 26-point header ends, and the add-all button, separator and rows are all
// absent.
TEST(LeftoverSectionLayout, foldedIsOneHeaderLineAndOpenAddsTheRows)
{
    RowContext rows;
    const DayState state = dayOf({leftoverTask(1, "water plants", "2026-03-01"), leftoverTask(2, "taxes", "2026-03-01")});
    const LeftoverSection::Layout folded = LeftoverSection::layout({state, false, {}}, 300, rows.measurer);
    // The box's sides sit 10 in from the list's, 8 below what comes before.
    EXPECT_EQ(folded.box.left(), 10);
    EXPECT_EQ(folded.box.right(), 290);
    EXPECT_EQ(folded.box.top(), 8);
    EXPECT_EQ(folded.box.bottom(), folded.header.bottom());
    EXPECT_EQ(folded.addAll, std::nullopt);
    EXPECT_EQ(folded.separator, std::nullopt);
    EXPECT_TRUE(folded.rows.empty());
    EXPECT_DOUBLE_EQ(folded.header.height(), 14 + 12);

    // Open, the chevron's right edge is 280, 10 inside the box. The add-all button ends 6 before
    // the chevron. Rows start 4 below the separator at x 14 with width 272, leaving 4 inside the
    // box on each side (290 − 14 − 272 = 4). They stack with no gap, and the box ends 4 below the
    // last row.
    const LeftoverSection::Layout open = LeftoverSection::layout({state, true, {}}, 300, rows.measurer);
    ASSERT_TRUE(open.addAll && open.separator);
    EXPECT_DOUBLE_EQ(open.addAll->right(), open.chevron.left() - 6);
    EXPECT_DOUBLE_EQ(open.chevron.right(), 280);
    ASSERT_EQ(open.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(open.rows[0].top(), open.separator->bottom() + 4);
    EXPECT_DOUBLE_EQ(open.rows[0].left(), 14);
    EXPECT_DOUBLE_EQ(open.rows[0].width(), 272);
    EXPECT_DOUBLE_EQ(open.rows[1].top(), open.rows[0].bottom());
    EXPECT_DOUBLE_EQ(open.height, open.rows[1].bottom() + 4);
    EXPECT_DOUBLE_EQ(open.box.bottom(), open.height);
}

TEST(LeftoverSectionLayout, aLongTitleWrapsAndTheButtonsStayOnItsFirstLine)
{
    RowContext rows;
    const TaskItem task = leftoverTask(1, QString(60, QLatin1Char('x')), "2026-03-01");
    // Sixty x's at row width 272 wrap past one 14-point line. The row is the title's height plus
    // 6. Plus and cross are centred 7 below the title's top, so they stay on its first line, and
    // the cross ends 10 before the row's right edge (262).
    const LeftoverRowView::Layout parts = LeftoverRowView::layout({task, {}}, 272, rows.measurer);
    EXPECT_GT(parts.title.height(), 14);
    EXPECT_DOUBLE_EQ(parts.height, parts.title.height() + 6);
    EXPECT_DOUBLE_EQ(parts.plus.center().y(), parts.title.top() + 7);
    EXPECT_DOUBLE_EQ(parts.cross.center().y(), parts.title.top() + 7);
    EXPECT_DOUBLE_EQ(parts.cross.right(), 272 - 10);
}

// The open state comes only from the fields, which this test never changes. So the count, the
// chevron and the blank spacer 20 points left of the chevron each ask for true again.
TEST_F(LeftoverSectionTest, clickingTheFoldedHeaderAsksToUnfold)
{
    LeftoverSection& box = shown(dayOf({leftoverTask(1, "old", "2026-03-01")}), false);
    EXPECT_FALSE(box.addAllButton()->isVisible());
    EXPECT_TRUE(box.rowViews().empty());
    const LeftoverSection::Layout parts = LeftoverSection::layout(box.fields(), box.width(), rows.measurer);
    QTest::mouseClick(&box, Qt::LeftButton, {}, parts.count.center().toPoint());
    QTest::mouseClick(&box, Qt::LeftButton, {}, parts.chevron.center().toPoint());
    // Far right of the header line, past the text: the spacer takes clicks too.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(static_cast<int>(parts.chevron.left()) - 20,
                                                     static_cast<int>(parts.header.center().y())));
    EXPECT_EQ(log.calls, (QStringList{"setLeftoversOpen(true)", "setLeftoversOpen(true)", "setLeftoversOpen(true)"}));
}

// Open, the add-all button logs bringInAll and a click on the count asks to fold with false.
TEST_F(LeftoverSectionTest, theOpenBoxOffersAddAllAndOneRowPerLeftover)
{
    LeftoverSection& box = shown(dayOf({leftoverTask(4, "water plants", "2026-03-01"), leftoverTask(5, "taxes", "2026-03-01")}), true);
    ASSERT_TRUE(box.addAllButton()->isVisible());
    ASSERT_EQ(box.rowViews().size(), 2u);
    QTest::mouseClick(box.addAllButton(), Qt::LeftButton);
    const LeftoverSection::Layout parts = LeftoverSection::layout(box.fields(), box.width(), rows.measurer);
    QTest::mouseClick(&box, Qt::LeftButton, {}, parts.count.center().toPoint());
    EXPECT_EQ(log.calls, (QStringList{"bringInAll", "setLeftoversOpen(false)"}));
    EXPECT_EQ(box.addAllButton()->toolTip(), "add all to today");
}

// The first cross click happens before any enter event and logs nothing, while plus works without
// hover. After enter, the cross logs delete(4). The task with no id logs -1 for both actions.
TEST_F(LeftoverSectionTest, plusBringsInAndTheCrossLetsGoOnlyUnderThePointer)
{
    LeftoverSection& box = shown(dayOf({leftoverTask(4, "water plants", "2026-03-01"), leftoverTask(std::nullopt, "unsaved", "2026-03-01")}), true);
    LeftoverRowView* first = box.rowViews().at(0);
    LeftoverRowView* unsaved = box.rowViews().at(1);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->crossButtonRect().center().toPoint());
    EXPECT_TRUE(log.calls.isEmpty());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->plusButtonRect().center().toPoint());
    enter(first);
    ASSERT_TRUE(first->isHovered());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->crossButtonRect().center().toPoint());
    // A leftover that was never saved passes -1.
    QTest::mouseClick(unsaved, Qt::LeftButton, {}, unsaved->plusButtonRect().center().toPoint());
    enter(unsaved);
    QTest::mouseClick(unsaved, Qt::LeftButton, {}, unsaved->crossButtonRect().center().toPoint());
    EXPECT_EQ(log.calls, (QStringList{"bringIn(4)", "delete(4)", "bringIn(-1)", "delete(-1)"}));
}

// Dropping task 4 from the fields reuses the surviving row's widget instead of rebuilding it, so
// the same pointer moves to the front.
TEST_F(LeftoverSectionTest, aRowBroughtInLeavesWithoutDisturbingTheOthers)
{
    const DayState both = dayOf({leftoverTask(4, "water plants", "2026-03-01"), leftoverTask(5, "taxes", "2026-03-01")});
    LeftoverSection& box = shown(both, true);
    LeftoverRowView* taxes = box.rowViews().at(1);
    box.setFields({dayOf({leftoverTask(5, "taxes", "2026-03-01")}), true, panelActions(log)});
    ASSERT_EQ(box.rowViews().size(), 1u);
    EXPECT_EQ(box.rowViews().front(), taxes);
}

TEST_F(LeftoverSectionTest, theCrossAndTheRowFillShowOnlyUnderThePointer)
{
    LeftoverSection& box = shown(dayOf({leftoverTask(4, "water plants", "2026-03-01")}), true);
    LeftoverRowView* row = box.rowViews().at(0);
    // Counts pixels with any alpha inside the area, clipped to the rendered image.
    const auto inkIn = [&](const QRectF& area) {
        const QImage image = test::render(*row);
        int count = 0;
        const QRect pixels = area.toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
            }
        }
        return count;
    };
    const LeftoverRowView::Layout parts = LeftoverRowView::layout(row->fields(), row->width(), rows.measurer);
    // Between the title's end and the cross: only the hover fill paints there.
    const QRectF gap(parts.cross.left() - 20, parts.title.top(), 10, parts.title.height());
    // Before hover, both the cross and the 10-point gap 20 left of it are bare. After enter, both
    // carry ink.
    EXPECT_EQ(inkIn(parts.cross), 0);
    EXPECT_EQ(inkIn(gap), 0);
    enter(row);
    EXPECT_GT(inkIn(parts.cross), 0);
    EXPECT_GT(inkIn(gap), 0);
}

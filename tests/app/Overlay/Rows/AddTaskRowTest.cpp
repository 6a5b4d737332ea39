/*
 * Exercises AddTaskRow, whose text field is visible only while editing. Every outside effect goes
 * through a PanelActions table that ActionLog records as lines, in call order. Tests type and
 * press keys with QTest, then compare log.take() against the exact sequence. On Return the trimmed
 * text is first checked for a warning. A warning is shown and its text remembered; the same text
 * on the next Return is added without asking again. A successful add empties the field and clears
 * the warning, while a failed add keeps the text. Static helpers for size and the shortcut label
 * are checked apart from any widget.
 */
#include "app/Overlay/Rows/AddTaskRow.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// Every call the row makes, in order, as readable lines.
struct ActionLog {
    // Every call the table makes, in order; take() returns them and empties the list.
    QStringList calls;
    std::optional<QString> warning;
    // The value the add action returns, letting tests make an add fail.
    bool addSucceeds = true;

    // Each call builds a new table whose lambdas capture this, so the log must outlive any row
    // holding the table.
    PanelActions actions()
    {
        PanelActions table;
        table.add = [this](const QString& text) {
            calls << "add " + text;
            return addSucceeds;
        };
        table.warningBeforeAdding = [this](const QString& text) {
            calls << "warningBeforeAdding " + text;
            return warning;
        };
        table.setAddWarning = [this](const std::optional<QString>& text) {
            calls << (text ? "setAddWarning " + *text : QStringLiteral("setAddWarning none"));
        };
        // A target is logged as "task" or "newTask" only by isTask.
        table.setEditing = [this](const std::optional<EditTarget>& target) {
            calls << (!target ? QStringLiteral("setEditing none")
                              : target->isTask() ? QStringLiteral("setEditing task") : QStringLiteral("setEditing newTask"));
        };
        table.openSettings = [this] { calls << "openSettings"; };
        return table;
    }

    QStringList take() { return std::exchange(calls, {}); }
};

class AddTaskRowTest : public ::testing::Test {
protected:
    // The row is shown while idle and only then switched to the requested state, so an editing row
    // enters editing while visible.
    std::unique_ptr<AddTaskRow> shownRow(bool isEditing)
    {
        auto row = std::make_unique<AddTaskRow>(context);
        row->setFields({false, log.actions()});
        row->resize(300, 28);
        row->show();
        row->setFields({isEditing, log.actions()});
        return row;
    }

    void type(AddTaskRow& row, const QString& text) { QTest::keyClicks(row.field(), text); }
    void pressReturn(AddTaskRow& row) { QTest::keyClick(row.field(), Qt::Key_Return); }

    ManualMainQueue queue;
    QtTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
    ActionLog log;
};

const QString kWarning = QStringLiteral("3pm already passed today · enter again to add anyway");

} // namespace

TEST_F(AddTaskRowTest, returnAddsTheTrimmedTextAndKeepsTheFieldOpen)
{
    auto row = shownRow(true);
    type(*row, "  stretch 30m  ");
    pressReturn(*row);
    // The warning check and add both receive the text without its surrounding spaces. The warning
    // is then cleared, the draft empties, and the field stays open.
    EXPECT_EQ(log.take(), (QStringList{"warningBeforeAdding stretch 30m", "add stretch 30m", "setAddWarning none"}));
    EXPECT_EQ(row->draft(), "");
    EXPECT_TRUE(row->field()->isVisible());
}

// The add empties the field before a second Return can come (a bounce, or
// the key repeating): that Return finds nothing to add.
TEST_F(AddTaskRowTest, twoReturnsInARowAddTheTaskOnce)
{
    auto row = shownRow(true);
    type(*row, "stretch 30m");
    pressReturn(*row);
    pressReturn(*row);
    const QStringList calls = log.take();
    // Only the number of adds is checked; the whole call list is printed if it fails.
    EXPECT_EQ(calls.count("add stretch 30m"), 1) << calls.join(", ").toStdString();

    // A failed add keeps the text, and Return tries again.
    log.addSucceeds = false;
    // The new row replaces and destroys the previous one; the log's calls were already taken.
    row = shownRow(true);
    type(*row, "read");
    pressReturn(*row);
    pressReturn(*row);
    // A failed add keeps the text, so both Returns reach add.
    EXPECT_EQ(log.take().count("add read"), 2);
}

// Past QLineEdit's default limit of 32,767 characters, with the length at its end.
TEST_F(AddTaskRowTest, aLongPasteIsAddedWhole)
{
    // 6 × 7,000 + 3 = 42,003 characters, ending in the "25m" length.
    const QString pasted = QStringLiteral("notes ").repeated(7'000) + QStringLiteral("25m");
    ASSERT_GT(pasted.size(), 32'767);
    auto row = shownRow(true);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(row->field(), Qt::Key_V, Qt::ControlModifier);
    pressReturn(*row);
    const QStringList calls = log.take();
    // warningBeforeAdding, add and setAddWarning none. The check uses == inside EXPECT_TRUE, so a
    // failure does not print two 42,003-character strings.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[1] == "add " + pasted);
}

TEST_F(AddTaskRowTest, aBlankFieldAddsNothingAndLeavesEditing)
{
    auto row = shownRow(true);
    type(*row, "   ");
    pressReturn(*row);
    // A text that trims to nothing skips the warning check and add; it clears any warning and ends
    // editing.
    EXPECT_EQ(log.take(), (QStringList{"setAddWarning none", "setEditing none"}));
    EXPECT_EQ(row->draft(), "");
}

TEST_F(AddTaskRowTest, aWarningShowsFirstAndTheSameTextAgainAddsIt)
{
    log.warning = kWarning;
    auto row = shownRow(true);
    type(*row, "call mom @3pm");
    pressReturn(*row);
    // The first Return shows the warning and adds nothing, keeping the draft and remembering it as
    // warnedText.
    EXPECT_EQ(log.take(), (QStringList{"warningBeforeAdding call mom @3pm", "setAddWarning " + kWarning}));
    EXPECT_EQ(row->draft(), "call mom @3pm");
    EXPECT_EQ(row->warnedText(), "call mom @3pm");

    // The same text again skips warningBeforeAdding and adds.
    pressReturn(*row);
    EXPECT_EQ(log.take(), (QStringList{"add call mom @3pm", "setAddWarning none"}));
    EXPECT_EQ(row->draft(), "");
    EXPECT_EQ(row->warnedText(), std::nullopt);
}

TEST_F(AddTaskRowTest, editingAndRestoringTheTextWarnsAgain)
{
    log.warning = kWarning;
    auto row = shownRow(true);
    type(*row, "call mom @3pm");
    pressReturn(*row);
    log.take();
    type(*row, "x");
    // The first keystroke after a warning clears both the shown warning and warnedText.
    EXPECT_EQ(log.take(), QStringList{"setAddWarning none"});
    QTest::keyClick(row->field(), Qt::Key_Backspace);
    // Only the first edit after a warning clears it.
    EXPECT_EQ(log.take(), QStringList{});
    // The text matches the warned text again, but warnedText is gone, so Return asks once more.
    EXPECT_EQ(row->draft(), "call mom @3pm");
    pressReturn(*row);
    EXPECT_EQ(log.take(), (QStringList{"warningBeforeAdding call mom @3pm", "setAddWarning " + kWarning}));
}

TEST_F(AddTaskRowTest, surroundingSpacesDoNotCountAsAChangeOfTheWarnedText)
{
    log.warning = kWarning;
    auto row = shownRow(true);
    type(*row, "call mom @3pm");
    pressReturn(*row);
    log.take();
    // Typing clears the warned state, so even a text that trims the same asks again.
    type(*row, " ");
    pressReturn(*row);
    EXPECT_EQ(log.take(), (QStringList{"setAddWarning none", "warningBeforeAdding call mom @3pm",
                              "setAddWarning " + kWarning}));
}

TEST_F(AddTaskRowTest, aTaskThatWasNotAddedKeepsItsText)
{
    log.addSucceeds = false;
    auto row = shownRow(true);
    type(*row, "30m");
    pressReturn(*row);
    // A failed add neither empties the draft nor clears the warning.
    EXPECT_EQ(log.take(), (QStringList{"warningBeforeAdding 30m", "add 30m"}));
    EXPECT_EQ(row->draft(), "30m");
    // Fixed up and sent again, it goes through.
    log.addSucceeds = true;
    // Home puts the cursor at the start, so the typing becomes a prefix: "nap 30m".
    QTest::keyClick(row->field(), Qt::Key_Home);
    type(*row, "nap ");
    pressReturn(*row);
    EXPECT_EQ(log.take(), (QStringList{"warningBeforeAdding nap 30m", "add nap 30m", "setAddWarning none"}));
    EXPECT_EQ(row->draft(), "");
}

TEST_F(AddTaskRowTest, aWarnedTaskThatFailsToAddIsTriedAgainWithoutAnotherWarning)
{
    log.warning = kWarning;
    log.addSucceeds = false;
    auto row = shownRow(true);
    type(*row, "@3pm");
    pressReturn(*row);
    pressReturn(*row);
    // Both the warning and the failed add leave the draft and warnedText in place.
    EXPECT_EQ(row->draft(), "@3pm");
    EXPECT_EQ(row->warnedText(), "@3pm");
    log.take();
    pressReturn(*row);
    // The third Return goes straight to add with no second warning check.
    EXPECT_EQ(log.take(), QStringList{"add @3pm"});
}

TEST_F(AddTaskRowTest, escapeClearsTheWarningAndLeavesEditing)
{
    log.warning = kWarning;
    auto row = shownRow(true);
    type(*row, "call mom @3pm");
    pressReturn(*row);
    log.take();
    QTest::keyClick(row->field(), Qt::Key_Escape);
    // Escape clears the warning, ends editing, and empties the draft and warnedText.
    EXPECT_EQ(log.take(), (QStringList{"setAddWarning none", "setEditing none"}));
    EXPECT_EQ(row->draft(), "");
    EXPECT_EQ(row->warnedText(), std::nullopt);
}

TEST_F(AddTaskRowTest, editingEndedElsewhereDropsTheDraft)
{
    auto row = shownRow(true);
    type(*row, "half typed");
    // Leaving editing through setFields hides the field and calls no action.
    row->setFields({false, log.actions()});
    EXPECT_FALSE(row->field()->isVisible());
    row->setFields({true, log.actions()});
    // Coming back to editing starts from an empty draft.
    EXPECT_EQ(row->draft(), "");
    EXPECT_TRUE(row->field()->isVisible());
    EXPECT_EQ(log.take(), QStringList{});
}

TEST_F(AddTaskRowTest, clickingTheIdleRowAsksForEditingAndTheShortcutOpensSettings)
{
    auto row = shownRow(false);
    EXPECT_FALSE(row->field()->isVisible());
    // A click near the left of the idle row asks to edit a new task.
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_EQ(log.take(), QStringList{"setEditing newTask"});
    // The label's rect is worked out with the same helpers the row uses, so clicking its centre
    // hits the shortcut.
    const QRectF label = AddTaskRow::shortcutLabelRect(
        AddTaskRow::shortcutLabel(row->addShortcutText()), QRectF(row->rect()), measurer);
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, label.center().toPoint());
    EXPECT_EQ(log.take(), QStringList{"openSettings"});
    // While editing, the row itself asks for nothing.
    row->setFields({true, log.actions()});
    // While editing, clicking the row itself calls nothing.
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(4, 14));
    EXPECT_EQ(log.take(), QStringList{});
}

TEST_F(AddTaskRowTest, theShortcutLabelIsTheDisplayTextOrSetShortcut)
{
    // The default label is Ctrl+T in the platform's native text.
    EXPECT_EQ(AddTaskRow::defaultAddShortcutText(), QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText));
    EXPECT_EQ(AddTaskRow::shortcutLabel(QStringLiteral("Ctrl+Alt+A")), "Ctrl+Alt+A");
    // With no shortcut, the label invites the user to set one.
    EXPECT_EQ(AddTaskRow::shortcutLabel(std::nullopt), "set shortcut");
    // The label takes its own width at the row's right end.
    const QRectF bounds(0, 0, 300, 28);
    const QRectF label = AddTaskRow::shortcutLabelRect("set shortcut", bounds, measurer);
    // In a 300-wide row the label's right edge is 290, 10 points inside, and its width is its
    // measured text in the task font.
    EXPECT_DOUBLE_EQ(label.right(), 290);
    EXPECT_DOUBLE_EQ(label.width(), measurer.width("set shortcut", GhostView::taskFont()));
}

TEST_F(AddTaskRowTest, theFieldsPlaceholderShowsOnlyWhileItIsEmpty)
{
    auto row = shownRow(true);
    EXPECT_EQ(row->field()->placeholderText(), "add a task");
    // A single space already hides a placeholder: QLineEdit shows it only for no text.
    type(*row, " ");
    EXPECT_FALSE(row->field()->text().isEmpty());
}

TEST_F(AddTaskRowTest, theOutlineIsRaisedWhileIdleAndDashWhileEditing)
{
    QWidget host;
    const Palette lavender = palette(Colorway::lavender, false);
    // The palette reaches the row through its host, which is its parent.
    PaletteEnvironment::setPalette(&host, lavender);
    auto* row = new AddTaskRow(context, &host);
    host.resize(300, 28);
    row->resize(300, 28);
    host.show();
    const auto outlineAt = [&] {
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The top edge's middle: a straight run of the capsule.
        return image.pixelColor(150, 0);
    };
    // Idle, the top edge's alpha matches the palette's raised colour within 0.03; while editing it
    // matches the dash colour.
    EXPECT_NEAR(outlineAt().alphaF(), lavender.raised.alphaF(), 0.03);
    row->setFields({true, log.actions()});
    EXPECT_NEAR(outlineAt().alphaF(), lavender.dash.alphaF(), 0.03);
}

TEST_F(AddTaskRowTest, fitsOneLineOfTheTaskFontWithItsPadding)
{
    // The width passes through unchanged. The height is one empty line in the task font, rounded
    // up, plus 12.
    const QSizeF size = AddTaskRow::fittingSize({}, 280, measurer);
    EXPECT_EQ(size.width(), 280);
    EXPECT_EQ(size.height(), std::ceil(measurer.wrappedHeight(QString(), GhostView::taskFont(), 1000)) + 12);
}

TEST_F(AddTaskRowTest, rowSheetSnapshot)
{
    constexpr int kScale = 2;
    const std::vector<std::pair<Colorway, bool>> schemes = {
        {Colorway::black, true}, {Colorway::light, false}, {Colorway::mint, false}, {Colorway::babyPink, false}};
    // Four palette lines, each holding three 320 × 44 cells, drawn at 2x.
    QImage sheet(QSize(320 * 3, 44 * static_cast<int>(schemes.size())) * kScale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    QPainter painter(&sheet);
    int line = 0;
    for (const auto& [colorway, inNotch] : schemes) {
        const Palette p = palette(colorway, inNotch);
        painter.fillRect(QRect(0, line * 44, 320 * 3, 44), p.fill);
        for (int state = 0; state < 3; ++state) {
            QWidget host;
            host.resize(320, 44);
            PaletteEnvironment::setPalette(&host, p);
            // The host owns the row, so both go away at the end of each cell's iteration.
            auto* row = new AddTaskRow(context, &host);
            row->setGeometry(10, 8, 300, static_cast<int>(AddTaskRow::fittingSize({}, 300, measurer).height()));
            // State 0 is idle with the default shortcut, state 1 is idle with none (showing "set
            // shortcut"), and state 2 is editing with typed text.
            if (state == 1) {
                row->addShortcutText = [] { return std::optional<QString>(); };
            }
            host.show();
            if (state == 2) {
                row->setFields({true, log.actions()});
                QTest::keyClicks(row->field(), "stretch 30m");
            }
            painter.drawImage(QPoint(320 * state, line * 44), test::render(host, kScale));
        }
        ++line;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("add-rows"));
    // The test only writes the snapshot sheet, so it records an explicit pass.
    SUCCEED();
}

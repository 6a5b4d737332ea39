#include "app/Overlay/Rows/TaskRowView.h"

#include "app/Overlay/TaskRowHarness.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace brindo;
using namespace brindo::test;

namespace {

constexpr qint64 kId = 7;

// One row of a list whose editing target the test plays: the controller
// stores what setEditing asks for, and the list hands it back to the row.
class TaskRowEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = std::make_unique<RowList>(rows.context, &host,
            std::vector<TaskItem>{makeTask(kId, "stretch", TaskItem::Status::open, 30, 15 * 60), makeTask(8, "tea")},
            log);
        host.resize(RowList::kWidth, 100);
        host.show();
    }

    TaskRowView* row() const { return list->row(0); }
    void startEditing(std::optional<qint64> id = kId)
    {
        list->editingID = id;
        list->update();
    }
    // What the controller does on setEditing(none): the list stops editing.
    void endEditing() { startEditing(std::nullopt); }
    void type(const QString& text)
    {
        row()->editor()->selectAll();
        QTest::keyClicks(row()->editor(), text);
    }
    QStringList renames() const { return log.calls.filter(QStringLiteral("rename")); }

    RowContext rows;
    ActionLog log;
    QWidget host;
    std::unique_ptr<RowList> list;
};

} // namespace

TEST_F(TaskRowEditingTest, theFieldOpensWithTheEditableTextAndTakesFocus)
{
    startEditing();
    QLineEdit* editor = row()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("stretch 30m @3pm"));
    EXPECT_FALSE(row()->isCancelled());
    // The window's focus goes to the field (the overlay itself decides when
    // the window may take the keyboard).
    EXPECT_EQ(host.focusWidget(), editor);
}

TEST_F(TaskRowEditingTest, returnOnlyAsksToStopAndTheRenameComesOneTurnAfterTheFieldWent)
{
    startEditing();
    type(QStringLiteral("  stretch 45m  "));
    QTest::keyClick(row()->editor(), Qt::Key_Return);
    EXPECT_EQ(log.calls, QStringList({"setEditing(none)"}));

    endEditing();
    EXPECT_EQ(row()->editor(), nullptr);
    EXPECT_TRUE(renames().isEmpty());
    rows.queue.runTurn();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch 45m)"}));
}

TEST_F(TaskRowEditingTest, aFieldThatGoesWithoutANewTextRenamesNothing)
{
    struct Case {
        const char* name;
        std::optional<QString> typed;  // none: untouched
    };
    const Case cases[] = {
        {"untouched", std::nullopt},
        {"same text, other spaces", QStringLiteral(" stretch 30m @3pm ")},
        {"cleared", QString()},
        {"only spaces", QStringLiteral("   ")},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        startEditing();
        if (c.typed) {
            row()->editor()->clear();
            QTest::keyClicks(row()->editor(), *c.typed);
        }
        QTest::keyClick(row()->editor(), Qt::Key_Return);
        endEditing();
        rows.queue.runUntilIdle();
        EXPECT_TRUE(renames().isEmpty()) << c.name;
    }
}

TEST_F(TaskRowEditingTest, escapeCancelsWhateverWasTyped)
{
    startEditing();
    type(QStringLiteral("stretch 45m"));
    QTest::keyClick(row()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(row()->isCancelled());
    EXPECT_EQ(log.calls, QStringList({"setEditing(none)"}));
    endEditing();
    rows.queue.runUntilIdle();
    EXPECT_TRUE(renames().isEmpty());

    // The next edit starts afresh.
    startEditing();
    EXPECT_FALSE(row()->isCancelled());
    EXPECT_EQ(row()->draft(), QStringLiteral("stretch 30m @3pm"));
}

TEST_F(TaskRowEditingTest, typedTextIsSavedWhenTheFieldGoesForAnyOtherReason)
{
    // Focus left the overlay: the controller ends editing.
    startEditing();
    type(QStringLiteral("stretch 45m"));
    auto* elsewhere = new QLineEdit(&host);
    elsewhere->setFocus();
    EXPECT_NE(row()->editor(), nullptr);
    endEditing();
    rows.queue.runTurn();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch 45m)"}));

    // A click on another row's title: editing moves there.
    log.calls.clear();
    startEditing();
    type(QStringLiteral("stretch 50m"));
    startEditing(8);
    EXPECT_NE(list->row(1)->editor(), nullptr);
    EXPECT_EQ(row()->editor(), nullptr);
    rows.queue.runTurn();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch 50m)"}));
}

TEST_F(TaskRowEditingTest, aListThatStopsShowingSavesTheFieldItHeld)
{
    startEditing();
    type(QStringLiteral("stretch 55m"));
    host.hide();
    rows.queue.runTurn();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch 55m)"}));

    // Shown again still editing: the field opens afresh from the task.
    host.show();
    EXPECT_EQ(row()->draft(), QStringLiteral("stretch 30m @3pm"));

    log.calls.clear();
    type(QStringLiteral("stretch 60m"));
    delete row();
    rows.queue.runTurn();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch 60m)"}));
}

TEST_F(TaskRowEditingTest, anUntouchedFieldDoesNotUndoWhatReachedTheTaskMeanwhile)
{
    // "+10m" while the field is open, then the field goes.
    startEditing();
    list->tasks()[0].durationMinutes = 40;
    list->update();
    EXPECT_EQ(row()->draft(), QStringLiteral("stretch 30m @3pm"));
    endEditing();
    rows.queue.runUntilIdle();
    EXPECT_TRUE(renames().isEmpty());

    // An undo brings the old title back while the field is open.
    startEditing();
    list->tasks()[0].title = QStringLiteral("stretch legs");
    list->update();
    endEditing();
    rows.queue.runUntilIdle();
    EXPECT_TRUE(renames().isEmpty());

    // What the user typed still wins.
    startEditing();
    list->tasks()[0].title = QStringLiteral("stretch");
    list->update();
    type(QStringLiteral("stretch arms"));
    endEditing();
    rows.queue.runUntilIdle();
    EXPECT_EQ(renames(), QStringList({"rename(7,stretch arms)"}));
}

TEST_F(TaskRowEditingTest, theTypedTextStartsWhereTheTitleStood)
{
    QtTextMeasurer measurer;
    const ViewContext context{rows.queue, rows.queue, measurer};
    QWidget window;
    RowList real(context, &window, {makeTask(kId, "stretch", TaskItem::Status::open, 30)}, log);
    window.resize(RowList::kWidth, 40);
    window.show();
    const QImage shown = test::render(window);
    real.editingID = kId;
    real.update();
    const QImage editing = test::render(window);
    test::saveSnapshot(editing, QStringLiteral("task-row-editing"));

    // The first inked column of the title, before and while editing.
    const auto firstInk = [](const QImage& image) {
        for (int x = 30; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y).lightness() > 128) {
                    return x;
                }
            }
        }
        return -1;
    };
    EXPECT_NEAR(firstInk(editing), firstInk(shown), 1);
}

// Past QLineEdit's default limit of 32,767 characters: a long title opens
// whole in the field, with its length, and a long paste renames whole.
TEST_F(TaskRowEditingTest, aLongTitleOpensWholeAndALongPasteRenamesWhole)
{
    const QString words = QStringLiteral("notes ").repeated(7'000).trimmed();
    ASSERT_GT(words.size(), 32'767);
    list = std::make_unique<RowList>(rows.context, &host,
        std::vector<TaskItem>{makeTask(kId, words, TaskItem::Status::open, 25)}, log);
    startEditing();
    EXPECT_EQ(row()->editor()->text().size(), words.size() + 4);
    EXPECT_TRUE(row()->editor()->text().endsWith(QStringLiteral(" 25m")));

    const QString pasted = QStringLiteral("more ") + words + QStringLiteral(" 45m");
    QApplication::clipboard()->setText(pasted);
    row()->editor()->selectAll();
    QTest::keyClick(row()->editor(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(row()->editor(), Qt::Key_Return);
    endEditing();
    rows.queue.runTurn();
    const QStringList renamed = renames();
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_TRUE(renamed.first() == QStringLiteral("rename(7,%1)").arg(pasted));
}

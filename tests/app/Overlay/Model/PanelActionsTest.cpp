#include "app/Overlay/Model/PanelActions.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(PanelActions, aDefaultTableDoesNothingAddsNothingAndWarnsOfNothing)
{
    const PanelActions actions;
    actions.setDone(1, true);
    actions.rename(1, QStringLiteral("x"));
    actions.deleteTask(-1);
    actions.bringIn(2);
    actions.bringInAll();
    actions.setLeftoversOpen(false);
    actions.hideLeftovers(QStringLiteral("2026-03-02"));
    actions.move(3, 0);
    EXPECT_FALSE(actions.add(QStringLiteral("stretch 30m")));
    actions.setAddWarning(QStringLiteral("careful"));
    actions.setEditing(EditTarget::newTask());
    actions.setReordering(true);
    actions.openSettings();
    actions.setColorway(Colorway::mint);
    for (const QString text : {"", "stretch 30m", "@3pm"}) {
        EXPECT_EQ(actions.warningBeforeAdding(text), std::nullopt);
    }
}

TEST(PanelActions, replacingAFieldOnACopyLeavesTheOriginalAlone)
{
    std::vector<std::pair<qint64, bool>> original;
    PanelActions first;
    first.setDone = [&](qint64 id, bool done) { original.emplace_back(id, done); };
    PanelActions second = first;
    bool copyCalled = false;
    second.setDone = [&](qint64, bool) { copyCalled = true; };
    second.warningBeforeAdding = [](const QString& text) -> std::optional<QString> { return text + "?"; };

    first.setDone(7, true);
    EXPECT_EQ(original, (std::vector<std::pair<qint64, bool>>{{7, true}}));
    EXPECT_FALSE(copyCalled);
    EXPECT_EQ(first.warningBeforeAdding(QStringLiteral("a")), std::nullopt);
    second.setDone(7, false);
    EXPECT_TRUE(copyCalled);
    EXPECT_EQ(second.warningBeforeAdding(QStringLiteral("a")), QStringLiteral("a?"));
}

TEST(PanelActions, copiesShareTheClosuresTheyWereGiven)
{
    int calls = 0;
    PanelActions first;
    first.bringInAll = [&] { ++calls; };
    const PanelActions second = first;
    first.bringInAll();
    second.bringInAll();
    EXPECT_EQ(calls, 2);
}

TEST(EditTarget, comparesByCaseAndTaskId)
{
    EXPECT_EQ(EditTarget::task(3), EditTarget::task(3));
    EXPECT_NE(EditTarget::task(3), EditTarget::task(4));
    EXPECT_NE(EditTarget::task(3), EditTarget::newTask());
    EXPECT_EQ(EditTarget::newTask(), EditTarget::newTask());
    EXPECT_NE(EditTarget::task(-1), EditTarget::newTask());
    const std::optional<EditTarget> none;
    EXPECT_EQ(none, std::optional<EditTarget>());
    EXPECT_NE(none, std::optional<EditTarget>(EditTarget::newTask()));
    EXPECT_TRUE(EditTarget::task(3).isTask());
    EXPECT_EQ(EditTarget::task(3).taskId(), 3);
    EXPECT_FALSE(EditTarget::newTask().isTask());
}

#include "core/Model/DayState.h"

#include "core/Model/DayFixtures.h"
#include "core/Model/TaskRuleError.h"
#include "core/Model/TitleParser.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <string_view>

namespace brindo {
namespace {

using namespace fixtures;

TaskRuleError::Kind ruleErrorOf(const std::function<void()>& rule)
{
    try {
        rule();
    } catch (const TaskRuleError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the rule did not throw";
    return {};
}

QList<qint64> positions(const DayState& state)
{
    QList<qint64> found;
    for (const TaskItem& task : state.tasks)
        found << task.position;
    return found;
}

TEST(DayRules, addedTaskWithALengthBecomesCurrentBeforeDoneTasks)
{
    DayState state = dayOf({doneTask(1, "done", at(8))});
    state.add("stretch 30m", false, at(10), false);

    ASSERT_EQ(titles(state), QStringList({"stretch", "done"}));
    const TaskItem& added = state.tasks.first();
    EXPECT_EQ(added.id, std::nullopt);
    EXPECT_EQ(added.day, today);
    EXPECT_EQ(added.position, 0);
    EXPECT_EQ(added.durationMinutes, 30);
    EXPECT_EQ(added.createdAt, at(10));
    EXPECT_EQ(added.status, TaskItem::Status::open);
    EXPECT_EQ(state.currentTask()->title, "stretch");
    EXPECT_EQ(positions(state), QList<qint64>({0, 1}));
}

TEST(DayRules, addPlacesTheTaskBeforeTheCurrentOneOnlyWhenAsked)
{
    const DayState start = dayOf({openTask(1, "A"), openTask(2, "B"), leftover(3, "L")});
    DayState asked = start;
    asked.add("new", true, at(10), false);
    EXPECT_EQ(titles(asked), QStringList({"new", "A", "B", "L"}));

    DayState appended = start;
    appended.add("new", false, at(10), false);
    EXPECT_EQ(titles(appended), QStringList({"A", "B", "new", "L"}));

    DayState noOpenTasks = dayOf({leftover(3, "L"), doneTask(4, "D", at(8))});
    noOpenTasks.add("new", true, at(10), false);
    EXPECT_EQ(titles(noOpenTasks), QStringList({"new", "D", "L"}));
    EXPECT_EQ(noOpenTasks.currentTask()->title, "new");
}

TEST(DayRules, addKeepsTheReminderAndWhetherItHadPassed)
{
    DayState state = dayOf({});
    state.add("call mom at @3pm", false, at(16), true);
    state.add("plain", false, at(16), true);
    EXPECT_EQ(state.tasks.at(0).title, "call mom");
    EXPECT_EQ(state.tasks.at(0).scheduledMinute, 900);
    EXPECT_TRUE(state.tasks.at(0).scheduledNudged);
    // Stored even without a time.
    EXPECT_TRUE(state.tasks.at(1).scheduledNudged);
}

TEST(DayRules, addRefusesABlankTitleAndChangesNothing)
{
    const DayState start = dayOf({openTask(1, "A")});
    for (const char* typed : {"   ", "", " \n\t "}) {
        DayState state = start;
        EXPECT_EQ(ruleErrorOf([&] { state.add(typed, false, at(10), false); }), TaskRuleError::Kind::emptyTitle);
        EXPECT_EQ(state, start);
    }
}

// Adding and renaming keep the same title from a pasted line: one line, no
// direction control left open, a length after a line break still read.
TEST(DayRules, addAndEditTitleKeepAPastedTitleOnOneLine)
{
    using namespace std::literals;
    // Views, not C strings: a case holds a NUL.
    struct Case {
        std::u16string_view typed;
        const char16_t* title;
        std::optional<qint64> length;
    };
    const std::initializer_list<Case> cases{
        {u"pay\u0000 rent\u001b"sv, u"pay  rent", std::nullopt},
        {u"line one\r\nline two\n25m", u"line one  line two", 25},
        {u"para\u2029graph\u2028 1h", u"para graph", 60},
        {u"\u202egnirts desrever", u"gnirts desrever", std::nullopt},
        {u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069 and \u202bembedded\u202c 30m",
         u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069 and \u202bembedded\u202c", 30},
        {u"\u0645\u0631\u062d\u0628\u0627 \U0001f469\u200d\U0001f4bb", u"\u0645\u0631\u062d\u0628\u0627 \U0001f469\u200d\U0001f4bb",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const QString typed = QStringView(c.typed).toString();
        SCOPED_TRACE(typed.toStdString());
        DayState added = dayOf({});
        added.add(typed, false, at(10), false);
        DayState edited = dayOf({openTask(1, "old")});
        edited.editTitle(1, typed, false);
        for (const DayState* state : {&added, &edited}) {
            EXPECT_EQ(state->tasks.first().title, QString::fromUtf16(c.title));
            EXPECT_EQ(state->tasks.first().durationMinutes, c.length);
        }
    }

    // Nothing but direction controls and line breaks is a blank title.
    DayState state = dayOf({openTask(1, "old")});
    const DayState start = state;
    const QString blank = QString::fromUtf16(u"\u202e\r\n\u2069");
    EXPECT_EQ(ruleErrorOf([&] { state.add(blank, false, at(10), false); }), TaskRuleError::Kind::emptyTitle);
    EXPECT_EQ(ruleErrorOf([&] { state.editTitle(1, blank, false); }), TaskRuleError::Kind::emptyTitle);
    EXPECT_EQ(state, start);
}

TEST(DayRules, completeCurrentFinishesTheFirstOpenTaskOfTheDay)
{
    DayState state = dayOf({openTask(1, "A"), openTask(2, "B"), doneTask(3, "D", at(8))});
    EXPECT_TRUE(state.completeCurrent(at(10)));
    EXPECT_EQ(titles(state), QStringList({"B", "D", "A"}));
    EXPECT_EQ(state.tasks.at(2).completedAt, at(10));
    EXPECT_TRUE(state.tasks.at(2).isDone());
}

TEST(DayRules, completeCurrentWithOnlyLeftoversChangesNothingNotEvenPositions)
{
    DayState state = dayOf({leftover(1, "L"), leftover(2, "M")});
    state.tasks[0].position = 5;
    const DayState start = state;
    EXPECT_FALSE(state.completeCurrent(at(10)));
    EXPECT_EQ(state, start);
}

TEST(DayRules, markingALeftoverDoneBringsItIntoTheDay)
{
    DayState state = dayOf({openTask(1, "A"), doneTask(2, "D", at(9)), leftover(3, "L")});
    state.setDone(true, 3, at(10));
    EXPECT_EQ(titles(state), QStringList({"A", "D", "L"}));
    EXPECT_EQ(state.tasks.at(2).carriedFrom, std::nullopt);
    EXPECT_EQ(state.doneCount(), 2);
    EXPECT_EQ(state.totalCount(), 3);

    state.setDone(false, 3, at(11));
    EXPECT_EQ(titles(state), QStringList({"A", "L", "D"}));
    EXPECT_TRUE(state.tasks.at(1).isOpenToday());
    EXPECT_EQ(state.tasks.at(1).completedAt, std::nullopt);
}

TEST(DayRules, markingADoneTaskDoneAgainMovesItToTheEndOfTheDoneTasks)
{
    DayState state = dayOf({doneTask(1, "first", at(8)), doneTask(2, "second", at(9))});
    state.setDone(true, 1, at(10));
    EXPECT_EQ(titles(state), QStringList({"second", "first"}));
    EXPECT_EQ(state.tasks.at(1).completedAt, at(10));
}

TEST(DayRules, threeSkipsSucceedAndTheFourthIsRefused)
{
    DayState state = dayOf({openTask(1, "A"), openTask(2, "B"), openTask(3, "C")});
    EXPECT_EQ(state.skip(), SkipOutcome::skipped);
    EXPECT_EQ(titles(state), QStringList({"B", "A", "C"}));
    EXPECT_EQ(state.skip(), SkipOutcome::skipped);
    EXPECT_EQ(state.skip(), SkipOutcome::skipped);
    EXPECT_EQ(state.skipsUsed, 3);
    const DayState spent = state;
    EXPECT_EQ(state.skip(), SkipOutcome::noSkipsLeft);
    EXPECT_EQ(state, spent);
}

TEST(DayRules, skipNeedsAnOpenTaskOfTheDayAfterTheCurrentOne)
{
    const std::initializer_list<DayState> days{
        dayOf({openTask(1, "A")}),
        dayOf({openTask(1, "A"), doneTask(2, "D", at(8)), leftover(3, "L")}),
        dayOf({leftover(3, "L"), leftover(4, "M")}),
        dayOf({}),
    };
    for (DayState state : days) {
        const DayState start = state;
        EXPECT_EQ(state.skip(), SkipOutcome::nothingToSkipTo);
        EXPECT_EQ(state, start);
    }
    // Out of skips is reported first, even with nothing to skip to.
    DayState spent = dayOf({openTask(1, "A")}, 3);
    EXPECT_EQ(spent.skip(), SkipOutcome::noSkipsLeft);
}

TEST(DayRules, editTitleResetsANudgeOnlyWhenItsLengthOrTimeChanged)
{
    TaskItem read = timed(openTask(1, "read"), 30);
    read.timeUpNudged = true;
    read.scheduledMinute = 900;
    read.scheduledNudged = true;

    struct Case {
        const char* typed;
        std::optional<qint64> length;
        bool timeUpNudged;
        std::optional<qint64> minute;
        bool scheduledNudged;
    };
    const std::initializer_list<Case> cases{
        {"read 45m @3pm", 45, false, 900, true},
        {"read 30m @3pm", 30, true, 900, true},
        {"read @3pm", std::nullopt, false, 900, true},
        {"read 30m @4pm", 30, true, 960, false},
        {"read 30m", 30, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        DayState state = dayOf({read});
        state.editTitle(1, c.typed, false);
        const TaskItem& edited = state.tasks.first();
        EXPECT_EQ(edited.title, "read") << c.typed;
        EXPECT_EQ(edited.durationMinutes, c.length) << c.typed;
        EXPECT_EQ(edited.timeUpNudged, c.timeUpNudged) << c.typed;
        EXPECT_EQ(edited.scheduledMinute, c.minute) << c.typed;
        EXPECT_EQ(edited.scheduledNudged, c.scheduledNudged) << c.typed;
    }
}

TEST(DayRules, editTitleToAPassedTimeTakesTheCallersAnswer)
{
    DayState state = dayOf({openTask(1, "call")});
    state.editTitle(1, "call @9am", true);
    EXPECT_TRUE(state.tasks.first().scheduledNudged);
}

TEST(DayRules, editingToTheEditableLineChangesNothing)
{
    TaskItem task = timed(openTask(1, "stretch"), 30, at(9), 20);
    task.scheduledMinute = 900;
    task.timeUpNudged = true;
    task.scheduledNudged = true;
    DayState state = dayOf({openTask(2, "first"), leftover(3, "L")});
    state.tasks.insert(1, task);
    state.normalizeOrder();
    const DayState start = state;
    const QString line = TitleParser::editableText(task.title, task.durationMinutes, task.scheduledMinute);
    EXPECT_EQ(line, "stretch 30m @3pm");
    state.editTitle(1, line, false);
    EXPECT_EQ(state, start);
}

TEST(DayRules, editTitleChecksTheIdBeforeTheText)
{
    DayState state = dayOf({openTask(1, "A")});
    const DayState start = state;
    EXPECT_EQ(ruleErrorOf([&] { state.editTitle(9, "  ", false); }), TaskRuleError::Kind::taskNotFound);
    EXPECT_EQ(ruleErrorOf([&] { state.editTitle(1, " \n ", false); }), TaskRuleError::Kind::emptyTitle);
    EXPECT_EQ(state, start);
}

TEST(DayRules, extendTimerStopsAtTwelveHoursAndSkipsTasksWithoutALength)
{
    TaskItem nudged = timed(openTask(1, "long"), 715, at(9), 100);
    nudged.timeUpNudged = true;
    DayState state = dayOf({nudged, openTask(2, "plain")});
    state.extendTimer(1, 10);
    EXPECT_EQ(state.tasks.at(0).durationMinutes, 720);
    EXPECT_FALSE(state.tasks.at(0).timeUpNudged);
    EXPECT_EQ(state.tasks.at(0).runningSince, at(9));
    EXPECT_EQ(state.tasks.at(0).focusSeconds, 100);

    const DayState before = state;
    state.extendTimer(2, 10);
    EXPECT_EQ(state, before);
}

TEST(DayRules, timersFromStoredExtremesStopAtTheEndsOfTheRange)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    DayState state = dayOf({timed(openTask(1, "A"), most, at(10), most - 5)});
    state.extendTimer(1, 10);
    EXPECT_EQ(state.tasks.first().durationMinutes, 720);
    state.reconcileTimers(at(11), true);
    EXPECT_EQ(state.tasks.first().focusSeconds, most);
    EXPECT_EQ(state.tasks.first().runningSince, std::nullopt);
}

TEST(DayRules, markNudgedSetsTheFlagOfItsKind)
{
    DayState state = dayOf({openTask(1, "A")});
    state.markNudged(1, NudgeKind::timeUp);
    EXPECT_TRUE(state.tasks.first().timeUpNudged);
    EXPECT_FALSE(state.tasks.first().scheduledNudged);
    state.markNudged(1, NudgeKind::scheduled);
    EXPECT_TRUE(state.tasks.first().scheduledNudged);
}

TEST(DayRules, rulesWithAnUnknownIdThrowAndChangeNothing)
{
    TaskItem unsaved = openTask(0, "unsaved");
    unsaved.id.reset();
    const DayState start = dayOf({unsaved, openTask(1, "A"), leftover(2, "L")});
    const std::initializer_list<std::pair<const char*, std::function<void(DayState&)>>> rules{
        {"setDone", [](DayState& s) { s.setDone(true, -1, at(10)); }},
        {"editTitle", [](DayState& s) { s.editTitle(-1, "x", false); }},
        {"extendTimer", [](DayState& s) { s.extendTimer(-1, 10); }},
        {"markNudged", [](DayState& s) { s.markNudged(-1, NudgeKind::timeUp); }},
        {"deleteTask", [](DayState& s) { s.deleteTask(-1); }},
        {"move", [](DayState& s) { s.move(-1, 0); }},
        {"makeCurrent", [](DayState& s) { s.makeCurrent(-1); }},
        {"bringIn", [](DayState& s) { s.bringIn(7); }},
    };
    for (const auto& [name, rule] : rules) {
        DayState state = start;
        EXPECT_EQ(ruleErrorOf([&] { rule(state); }), TaskRuleError::Kind::taskNotFound) << name;
        EXPECT_EQ(state, start) << name;
    }
}

TEST(DayRules, deletingTheCurrentTaskMakesTheNextOneCurrent)
{
    DayState state = dayOf({openTask(1, "A"), openTask(2, "B"), doneTask(3, "D", at(8))});
    state.deleteTask(1);
    EXPECT_EQ(titles(state), QStringList({"B", "D"}));
    EXPECT_EQ(positions(state), QList<qint64>({0, 1}));
    EXPECT_EQ(state.currentTask()->title, "B");
}

TEST(DayRules, moveKeepsEachTaskInItsGroup)
{
    const DayState start = dayOf({openTask(1, "A"), openTask(2, "B"), openTask(3, "C"), doneTask(4, "D1", at(8)),
                                  doneTask(5, "D2", at(9)), leftover(6, "L")});
    struct Case {
        qint64 id;
        qint64 to;
        QStringList expected;
    };
    const std::initializer_list<Case> cases{
        {3, -5, {"C", "A", "B", "D1", "D2", "L"}},
        {1, 99, {"B", "C", "A", "D1", "D2", "L"}},
        {1, 1, {"B", "A", "C", "D1", "D2", "L"}},
        {2, 1, {"A", "B", "C", "D1", "D2", "L"}},
        {5, 0, {"A", "B", "C", "D1", "D2", "L"}},
        {6, 0, {"A", "B", "C", "D1", "D2", "L"}},
    };
    for (const Case& c : cases) {
        DayState state = start;
        state.move(c.id, c.to);
        EXPECT_EQ(titles(state), c.expected) << c.id << " to " << c.to;
        EXPECT_EQ(positions(state), QList<qint64>({0, 1, 2, 3, 4, 5}));
    }
}

TEST(DayRules, makeCurrentBringsALeftoverInBeforeTheCurrentTask)
{
    DayState state = dayOf({openTask(1, "A"), openTask(2, "B"), doneTask(3, "D", at(8)), leftover(4, "L")});
    state.makeCurrent(4);
    EXPECT_EQ(titles(state), QStringList({"L", "A", "B", "D"}));
    EXPECT_EQ(state.tasks.first().carriedFrom, std::nullopt);

    state.makeCurrent(2);
    EXPECT_EQ(titles(state), QStringList({"B", "L", "A", "D"}));

    const DayState before = state;
    state.makeCurrent(2);
    EXPECT_EQ(state, before);
    state.makeCurrent(3);
    EXPECT_EQ(state, before);
}

TEST(DayRules, carriedTasksKeepTheirIdsAndJoinTheLeftovers)
{
    DayState state = dayOf({openTask(1, "A"), doneTask(2, "D", at(8))});
    TaskItem old = timed(openTask(7, "old"), 30, std::nullopt, 50);
    old.day = "2024-03-08";
    TaskItem older = openTask(8, "older");
    older.day = "2024-03-07";
    state.appendCarriedOver({old, older});

    EXPECT_EQ(titles(state), QStringList({"A", "D", "old", "older"}));
    const TaskItem& carried = state.tasks.at(2);
    EXPECT_EQ(carried.id, 7);
    EXPECT_EQ(carried.day, today);
    EXPECT_EQ(carried.carriedFrom, "2024-03-08");
    EXPECT_EQ(carried.focusSeconds, 50);
    EXPECT_EQ(state.tasks.at(3).carriedFrom, "2024-03-07");
    EXPECT_EQ(positions(state), QList<qint64>({0, 1, 2, 3}));
}

TEST(DayRules, bringingLeftoversInPutsThemAfterTheOpenTasks)
{
    const DayState start = dayOf({openTask(1, "A"), doneTask(2, "D", at(8)), leftover(3, "L1"), leftover(4, "L2")});
    DayState one = start;
    one.bringIn(3);
    EXPECT_EQ(titles(one), QStringList({"A", "L1", "D", "L2"}));
    EXPECT_EQ(positions(one), QList<qint64>({0, 1, 2, 3}));

    DayState all = start;
    all.bringInAll();
    EXPECT_EQ(titles(all), QStringList({"A", "L1", "L2", "D"}));
    EXPECT_TRUE(all.leftovers().isEmpty());
}

TEST(DayRules, reconcileRunsOnlyTheCurrentTasksTimer)
{
    DayState state = dayOf({timed(openTask(1, "current"), 30), timed(openTask(2, "next"), 30, at(9), 5),
                            timed(doneTask(3, "done", at(9)), 30, at(8)), timed(leftover(4, "L"), 30, at(9))});
    state.reconcileTimers(at(10), false);
    EXPECT_EQ(state.tasks.at(0).runningSince, at(10));
    for (qsizetype index : {1, 2, 3})
        EXPECT_EQ(state.tasks.at(index).runningSince, std::nullopt) << index;
    EXPECT_EQ(state.tasks.at(1).focusSeconds, 5 + 3600);
    EXPECT_EQ(state.tasks.at(2).focusSeconds, 7200);
}

TEST(DayRules, pausingBanksWholeSecondsAndResumingRestartsTheRun)
{
    DayState state = dayOf({timed(openTask(1, "A"), 30, at(10), 10)});
    state.reconcileTimers(at(10, 2, 5, 700), true); // 125.7 s of running
    EXPECT_EQ(state.tasks.first().focusSeconds, 135);
    EXPECT_EQ(state.tasks.first().runningSince, std::nullopt);

    state.reconcileTimers(at(11), false);
    EXPECT_EQ(state.tasks.first().runningSince, at(11));
    EXPECT_EQ(state.tasks.first().focusSeconds, 135);

    const DayState running = state;
    state.reconcileTimers(at(12), false);
    EXPECT_EQ(state, running);
}

TEST(DayRules, aRunningTimerStartedInTheFutureBanksNothing)
{
    DayState state = dayOf({timed(openTask(1, "A"), 30, at(11), 10)});
    state.reconcileTimers(at(10), true);
    EXPECT_EQ(state.tasks.first().focusSeconds, 10);
}

TEST(DayRules, finishingHandsTheTimerOnAtTheNextReconcile)
{
    DayState state = dayOf({timed(openTask(1, "A"), 30, at(10)), timed(openTask(2, "B"), 15)});
    state.completeCurrent(at(10, 20));
    EXPECT_EQ(state.tasks.at(1).runningSince, at(10)); // still running until reconciled
    state.reconcileTimers(at(10, 20), false);
    EXPECT_EQ(state.tasks.at(0).title, "B");
    EXPECT_EQ(state.tasks.at(0).runningSince, at(10, 20));
    EXPECT_EQ(state.tasks.at(1).runningSince, std::nullopt);
    EXPECT_EQ(state.tasks.at(1).focusSeconds, 1200);
}

TEST(DayRules, aCurrentTaskWithoutALengthRunsOnceOneIsEditedOn)
{
    DayState state = dayOf({openTask(1, "A")});
    state.reconcileTimers(at(10), false);
    EXPECT_EQ(state.tasks.first().runningSince, std::nullopt);
    state.editTitle(1, "A 20m", false);
    state.reconcileTimers(at(10, 5), false);
    EXPECT_EQ(state.tasks.first().runningSince, at(10, 5));
}

TEST(DayRules, normalizeOrdersDoneTasksByCompletionWithUntimedFirst)
{
    DayState state = dayOf({leftover(1, "L"), doneTask(2, "10:05", at(10, 5)), openTask(3, "A"),
                            doneTask(4, "09:00", at(9)), doneTask(5, "untimed", std::nullopt),
                            doneTask(6, "09:00 too", at(9))});
    state.normalizeOrder();
    EXPECT_EQ(titles(state), QStringList({"A", "untimed", "09:00", "09:00 too", "10:05", "L"}));
    EXPECT_EQ(positions(state), QList<qint64>({0, 1, 2, 3, 4, 5}));
}

} // namespace
} // namespace brindo

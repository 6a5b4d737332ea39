/*
 * Covers NudgePlanner::pending, which turns a day's tasks into nudges of two kinds. A timeUp nudge
 * falls due when the current task's running timer reaches its length, and a scheduled nudge falls
 * at a task's reminder minute. scheduleHasPassed parses a typed line and compares its reminder
 * moment with a given now. Days come from DayFixtures on a UTC day clock, so due times are plain
 * clock values. Each nudge carries the task's ID, title, length and reminder minute, and results
 * come sorted by due time.
 */
#include "core/NudgePlanner.h"

#include "core/Model/DayFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace brindo {
namespace {

using namespace fixtures;

// A UTC day clock makes each at() value equal the due time the test writes down.
const DayClock clock = utcDayClock();

// Returns a copy with the reminder minute set; the task is taken by value.
TaskItem reminder(TaskItem task, qint64 minute)
{
    task.scheduledMinute = minute;
    return task;
}

// Reduces nudges to (task ID, kind) pairs so a test can compare their order alone.
QList<std::pair<qint64, NudgeKind>> order(const QList<Nudge>& nudges)
{
    QList<std::pair<qint64, NudgeKind>> found;
    for (const Nudge& nudge : nudges)
        found.append({nudge.taskID, nudge.kind});
    return found;
}

TEST(NudgePlanner, owesNothingWithoutOpenTasksOfTheDay)
{
    // Done and leftover tasks get no nudge even with a reminder set, and an empty day gives none.
    TaskItem doneWithReminder = reminder(doneTask(1, "done", at(9)), 900);
    const DayState state = dayOf({reminder(leftover(2, "L"), 900), doneWithReminder});
    EXPECT_TRUE(NudgePlanner::pending(dayOf({}), clock).isEmpty());
    EXPECT_TRUE(NudgePlanner::pending(state, clock).isEmpty());
}

TEST(NudgePlanner, timeUpFallsDueWhenFocusReachesTheLength)
{
    // The timer started at 10:00 with a 30-minute length and 600 seconds banked: 10:00 + 1800 s −
    // 600 s = 10:20. The reminder at minute 1200 is 20:00.
    TaskItem current = reminder(timed(openTask(1, "write"), 30, at(10), 600), 1200);
    const QList<Nudge> nudges = NudgePlanner::pending(dayOf({current}), clock);
    ASSERT_EQ(nudges.size(), 2);
    EXPECT_EQ(nudges.first(), (Nudge{.taskID = 1,
                                     .kind = NudgeKind::timeUp,
                                     .dueAt = at(10, 20),
                                     .title = "write",
                                     .durationMinutes = 30,
                                     .scheduledMinute = 1200}));
    // The scheduled nudge carries the task's length too.
    EXPECT_EQ(nudges.last().kind, NudgeKind::scheduled);
    EXPECT_EQ(nudges.last().dueAt, at(20));
    EXPECT_EQ(nudges.last().durationMinutes, 30);
}

TEST(NudgePlanner, anOverrunTimerIsDueBeforeItsRunStarted)
{
    const DayState state = dayOf({timed(openTask(1, "A"), 30, at(10), 2000)});
    // 2000 banked seconds exceed the 1800 s length: 10:00 + 1800 s − 2000 s = 9:56:40, before the
    // run started.
    EXPECT_EQ(NudgePlanner::pending(state, clock).first().dueAt, at(9, 56, 40));
}

// A length or banked time from a damaged row that no date-time can add: a
// timer that runs out in a million years is not due, one that ran out that
// long ago is.
TEST(NudgePlanner, aTimerFromStoredExtremesIsDueNeverOrAtOnce)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // most / 60 minutes is the largest length whose seconds still fit in qint64; the nudge still
    // comes out, due centuries ahead.
    const QList<Nudge> endless = NudgePlanner::pending(dayOf({timed(openTask(1, "A"), most / 60, at(10))}), clock);
    ASSERT_EQ(endless.size(), 1);
    EXPECT_GT(endless.first().dueAt, at(10).addYears(300));
    // Banked seconds at the qint64 maximum give a due time centuries in the past.
    const QList<Nudge> overrun = NudgePlanner::pending(dayOf({timed(openTask(1, "A"), 30, at(10), most)}), clock);
    ASSERT_EQ(overrun.size(), 1);
    EXPECT_LT(overrun.first().dueAt, at(10).addYears(-300));
}

TEST(NudgePlanner, onlyARunningTimerOfTheCurrentTaskCanRunOut)
{
    TaskItem unsaved = timed(openTask(0, "unsaved"), 30, at(10));
    unsaved.id.reset();
    TaskItem shown = timed(openTask(1, "shown"), 30, at(10));
    shown.timeUpNudged = true;
    // One day for each rule: no start time, no length, no ID, time-up already shown, and a running
    // timer on a task that is not the first open one.
    const std::initializer_list<DayState> days{
        dayOf({timed(openTask(1, "paused"), 30)}),
        dayOf({openTask(1, "no length")}),
        dayOf({unsaved}),
        dayOf({shown}),
        dayOf({openTask(1, "current"), timed(openTask(2, "next"), 30, at(10))}),
    };
    for (const DayState& state : days)
        EXPECT_TRUE(NudgePlanner::pending(state, clock).isEmpty()) << state.tasks.first().title.toStdString();
}

TEST(NudgePlanner, remindersSkipShownDoneLeftoverAndUnsavedTasks)
{
    TaskItem shown = reminder(openTask(2, "shown"), 600);
    shown.scheduledNudged = true;
    TaskItem unsaved = reminder(openTask(3, "unsaved"), 600);
    unsaved.id.reset();
    // Only task 1 is open, saved and not yet shown.
    const DayState state = dayOf({reminder(openTask(1, "due"), 600), shown, unsaved,
                                  reminder(doneTask(4, "done", at(8)), 600), reminder(leftover(5, "L"), 600)});
    EXPECT_EQ(order(NudgePlanner::pending(state, clock)), (QList<std::pair<qint64, NudgeKind>>{{1, NudgeKind::scheduled}}));
}

TEST(NudgePlanner, ordersByDueTimeWithTiesInListOrder)
{
    const DayState state = dayOf({
        reminder(timed(openTask(1, "current"), 30, at(10)), 630), // time up at 10:30 too
        reminder(openTask(2, "night"), 30),                      // 00:30 on the next date
        reminder(openTask(3, "evening"), 1320),
        reminder(openTask(4, "same as 1"), 630),
        reminder(openTask(5, "morning"), 540),
    });
    // Task 1's two nudges and task 4's all fall at 10:30 and keep list order, with time-up first.
    // Minute 30 comes last because it lands at 00:30 on the following date, after 22:00.
    const QList<std::pair<qint64, NudgeKind>> expected{
        {5, NudgeKind::scheduled}, {1, NudgeKind::timeUp},    {1, NudgeKind::scheduled},
        {4, NudgeKind::scheduled}, {3, NudgeKind::scheduled}, {2, NudgeKind::scheduled},
    };
    const QList<Nudge> nudges = NudgePlanner::pending(state, clock);
    EXPECT_EQ(order(nudges), expected);
    EXPECT_EQ(nudges.last().dueAt, QDateTime(QDate(2024, 3, 11), QTime(0, 30), Qt::UTC));
}

TEST(NudgePlanner, aReminderWithoutAMomentIsPassedOver)
{
    DayState state = dayOf({reminder(openTask(1, "a"), 600)});
    // A day text that is no date gives no moment, so the reminder is dropped without an error.
    state.day = "not a day";
    EXPECT_TRUE(NudgePlanner::pending(state, clock).isEmpty());
}

TEST(NudgePlanner, scheduleHasPassedAtAndAfterTheReminderMoment)
{
    // nullopt means the typed line holds no time. The reminder moment itself already counts as
    // passed.
    const std::initializer_list<std::tuple<const char*, QDateTime, std::optional<bool>>> cases{
        {"stretch 30m", at(16), std::nullopt},
        {"call @3pm", at(15), true},
        {"call @3pm", at(14, 59, 59), false},
        {"call @3pm", at(23), true},
        {"late call @12:30am", at(23), false}, // on the next date
    };
    for (const auto& [typed, now, expected] : cases)
        EXPECT_EQ(NudgePlanner::scheduleHasPassed(typed, today, clock, now), expected) << typed;
    // A day text that is not a full date also gives nullopt.
    EXPECT_EQ(NudgePlanner::scheduleHasPassed("call @3pm", "2024-03", clock, at(16)), std::nullopt);
}

} // namespace
} // namespace brindo

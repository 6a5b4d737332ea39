/*
 * Tests NudgeScheduler, which hands each due nudge of a TaskStore's plan to a callback and arms a
 * timer for the next one. The fixture builds the store over an in-memory SQLite repository with a
 * UTC day clock. Its now() comes from the same ManualMainQueue the scheduler uses, so advancing
 * the queue moves both. Store changes re-plan one queue turn later, while a wake from
 * FakePowerEvents re-plans at once. A due nudge comes again at each re-plan until the store marks
 * it as shown.
 */
#include "app/App/NudgeScheduler.h"

#include "core/Model/DayFixtures.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brindo;
using namespace brindo::fixtures;

namespace {

// Virtual time from 09:00 on the fixtures' day; the store reads the same clock.
class NudgeSchedulerTest : public ::testing::Test {
protected:
    ManualMainQueue queue{at(9)};
    FakePowerEvents power;
    // The lambda captures this and reads queue, which is declared above and so is built first.
    std::unique_ptr<TaskStore> store =
        std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(), utcDayClock(), [this] { return queue.now(); });
    std::vector<Nudge> handed;

    std::unique_ptr<NudgeScheduler> makeScheduler()
    {
        // The queue fills two parameters, and nudges land in handed in the order they are given.
        return std::make_unique<NudgeScheduler>(*store, queue, queue, power,
            [this](const Nudge& nudge) { handed.push_back(nudge); });
    }

    qint64 idOf(const QString& title) const
    {
        for (const TaskItem& task : store->state().tasks) {
            if (task.title == title) {
                // Dereferences the id, so the helper assumes every stored task has one; -1 marks a
                // title not found.
                return *task.id;
            }
        }
        return -1;
    }

    QStringList handedTitles() const
    {
        QStringList titles;
        for (const Nudge& nudge : handed) {
            titles << nudge.title;
        }
        return titles;
    }
};

TEST_F(NudgeSchedulerTest, anEmptyPlanHandsNothingOnAndSetsNoTimer)
{
    auto scheduler = makeScheduler();
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(scheduler->hasTimer());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST_F(NudgeSchedulerTest, handsOnEachNudgeWhenItsTimeComesNeverEarlier)
{
    // The first task's 30-minute timer starts at once; the reminder is at 09:45.
    store->add(QStringLiteral("write 30m"), false);
    store->add(QStringLiteral("call mom @9:45am"), false);
    auto scheduler = makeScheduler();
    EXPECT_TRUE(handed.empty());
    ASSERT_TRUE(scheduler->hasTimer());
    // The timer aims at 09:30, the end of the 30-minute timer, which comes before the 09:45
    // reminder.
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimed(), 30 * 60);

    struct Step {
        double advance;
        QStringList handedSoFar;
    };
    // Advances add up: nothing at 09:29:59.999, write at 09:30, still only write at 09:44, and
    // call mom at 09:45.
    const Step steps[] = {
        {30 * 60 - 0.001, {}},
        {0.001, {"write"}},
        {14 * 60, {"write"}},
        {60, {"write", "call mom"}},
    };
    for (const Step& step : steps) {
        queue.advance(step.advance);
        queue.runUntilIdle();
        // Not shown yet: a due nudge is handed on again at every refresh, so
        // only the first appearance of each counts here.
        QStringList firsts;
        for (const QString& title : handedTitles()) {
            if (!firsts.contains(title)) {
                firsts << title;
            }
        }
        EXPECT_EQ(firsts, step.handedSoFar) << "after " << queue.now().toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST_F(NudgeSchedulerTest, nudgesAlreadyDueAtLaunchArriveBeforeTheConstructorReturns)
{
    // The tasks are added at 07:00, so at 09:00 the 8am reminder is already past while noon is
    // still ahead.
    queue.setNow(at(7));
    store->add(QStringLiteral("call mom @8am"), false);
    store->add(QStringLiteral("lunch @noon"), false);
    queue.setNow(at(9));
    auto scheduler = makeScheduler();
    // Only the past reminder is handed on, before makeScheduler returns.
    EXPECT_EQ(handedTitles(), QStringList{"call mom"});
    // The timer aims at noon, three hours on.
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimed(), 3 * 3600);
}

TEST_F(NudgeSchedulerTest, twoNudgesDueTogetherArriveInThePlansOrderInOneRefresh)
{
    store->add(QStringLiteral("a @9:30am"), false);
    store->add(QStringLiteral("b @9:30am"), false);
    auto scheduler = makeScheduler();
    queue.advance(30 * 60);
    // Both fall due at 09:30 and arrive as a, then b, the order they were added.
    EXPECT_EQ(handedTitles(), (QStringList{"a", "b"}));
}

TEST_F(NudgeSchedulerTest, everyChangeOfTheDayReplansOneTurnLater)
{
    auto scheduler = makeScheduler();
    store->add(QStringLiteral("stretch 10m"), false);
    // Not inside the change: one turn later.
    EXPECT_FALSE(scheduler->hasTimer());
    // runTurn runs one turn of the queue, which is where the re-plan waits.
    queue.runTurn();
    ASSERT_TRUE(scheduler->hasTimer());
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimed(), 10 * 60);

    // Finishing the task takes its nudge out of the plan.
    store->completeCurrent();
    queue.runUntilIdle();
    EXPECT_FALSE(scheduler->hasTimer());
    queue.advance(3600);
    EXPECT_TRUE(handed.empty());
}

TEST_F(NudgeSchedulerTest, aDueNudgeIsHandedOnAgainUntilMarkedShown)
{
    queue.setNow(at(7));
    store->add(QStringLiteral("call mom @8am"), false);
    store->add(QStringLiteral("other"), false);
    queue.setNow(at(9));
    auto scheduler = makeScheduler();
    ASSERT_EQ(handed.size(), 1u);

    // Any change re-plans, and the nudge not shown yet comes again.
    store->add(QStringLiteral("third"), false);
    queue.runUntilIdle();
    EXPECT_EQ(handed.size(), 2u);
    // A wake re-plans at once, with no queue turn, and hands the unshown nudge on again.
    power.send(PowerEvents::Event::didWake);
    EXPECT_EQ(handed.size(), 3u);

    // Once marked as shown with the scheduled kind, the 8am nudge drops out of later re-plans and
    // wakes.
    store->markNudged(idOf("call mom"), NudgeKind::scheduled);
    queue.runUntilIdle();
    store->add(QStringLiteral("fourth"), false);
    queue.runUntilIdle();
    power.send(PowerEvents::Event::didWake);
    EXPECT_EQ(handed.size(), 3u);
}

TEST_F(NudgeSchedulerTest, aWakeHandsOnWhatFellDueDuringSleep)
{
    store->add(QStringLiteral("write 30m"), false);
    auto scheduler = makeScheduler();
    // Asleep for an hour: the wall clock jumps, no queued step runs.
    queue.shiftWallClock(3600);
    EXPECT_TRUE(handed.empty());
    power.send(PowerEvents::Event::didWake);
    ASSERT_EQ(handed.size(), 1u);
    // What fell due while asleep is the end of the 30-minute timer, 09:30, reported as timeUp.
    EXPECT_EQ(handed.front().kind, NudgeKind::timeUp);
    EXPECT_EQ(handed.front().dueAt, at(9, 30));
}

TEST_F(NudgeSchedulerTest, aReleasedSchedulerIgnoresLateTimersWakesAndChanges)
{
    store->add(QStringLiteral("write 30m"), false);
    auto scheduler = makeScheduler();
    store->add(QStringLiteral("other"), false);
    // Released with its timer armed and a re-plan still queued from the add above.
    scheduler.reset();
    queue.advance(3600);
    power.send(PowerEvents::Event::didWake);
    store->add(QStringLiteral("third"), false);
    queue.runUntilIdle();
    EXPECT_TRUE(handed.empty());
}

} // namespace

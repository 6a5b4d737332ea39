/*
 * Tests a hand-driven main queue. async work runs in a later runTurn, and work queued during a
 * turn waits for the next one. Timed work runs only when advance moves the fake clock past its due
 * time, in due order, with ties in scheduling order. The wall clock can be shifted without moving
 * monotonic time.
 */
#include "platform/Scheduling/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brindo;

TEST(ManualMainQueue, asyncRunsOnTheNextTurnOnly)
{
    ManualMainQueue queue;
    std::vector<int> order;
    // Queued during the first turn, this item waits: runTurn reports the 2 it ran, and 3 comes
    // only on the next turn.
    queue.async([&] {
        order.push_back(1);
        queue.async([&] { order.push_back(3); });
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_EQ(queue.runTurn(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    queue.runTurn();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainQueue, cancelledWorkItemNeverRuns)
{
    ManualMainQueue queue;
    bool ran = false;
    auto item = queue.after(0.22, [&] { ran = true; });
    queue.advance(0.1);
    // Cancelled before it is due, it is dropped outright and no longer counts as pending.
    item->cancel();
    queue.advance(10);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST(ManualMainQueue, timedStepsRunInDueOrderAtTheirOwnTime)
{
    ManualMainQueue queue;
    const QDateTime start = queue.now();
    std::vector<std::pair<int, qint64>> seen;
    queue.after(0.5, [&] { seen.push_back({2, start.msecsTo(queue.now())}); });
    queue.after(0.22, [&] { seen.push_back({1, start.msecsTo(queue.now())}); });
    queue.after(0.5, [&] { seen.push_back({3, start.msecsTo(queue.now())}); });
    // At 0.3 s only the 0.22 s step is due; the two 0.5 s steps wait.
    queue.advance(0.3);
    ASSERT_EQ(seen.size(), 1u);
    queue.advance(1);
    // now() reads each step's own due time while it runs, and the tie at 500 keeps scheduling
    // order; the clock ends at 300 + 1000 = 1300 ms.
    EXPECT_EQ(seen, (std::vector<std::pair<int, qint64>>{{1, 220}, {2, 500}, {3, 500}}));
    EXPECT_EQ(start.msecsTo(queue.now()), 1300);
}

TEST(ManualMainQueue, repeatingTimerTicksUntilDestroyed)
{
    ManualMainQueue queue;
    int ticks = 0;
    auto timer = queue.every(30, 1, [&] { ++ticks; });
    queue.advance(95);
    EXPECT_EQ(ticks, 3);
    // Destroying the handle stops the timer; another 100 s adds no ticks.
    timer.reset();
    queue.advance(100);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualMainQueue, wallClockShiftLeavesMonotonicTimeAlone)
{
    ManualMainQueue queue;
    const QDateTime before = queue.now();
    const double mono = queue.monotonicSeconds();
    queue.shiftWallClock(-3600);
    EXPECT_EQ(before.msecsTo(queue.now()), -3600 * 1000);
    EXPECT_EQ(queue.monotonicSeconds(), mono);
}

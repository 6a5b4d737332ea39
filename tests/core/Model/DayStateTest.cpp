#include "core/Model/DayState.h"

#include "core/Model/DayFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace brindo {
namespace {

using namespace fixtures;

TEST(DayState, anEmptyDayHasNothingAndAllSkips)
{
    const DayState empty;
    EXPECT_EQ(empty.currentTask(), std::nullopt);
    EXPECT_TRUE(empty.leftovers().isEmpty());
    EXPECT_EQ(empty.leftoversFrom(), std::nullopt);
    EXPECT_EQ(empty.doneCount(), 0);
    EXPECT_EQ(empty.totalCount(), 0);
    EXPECT_EQ(empty.remainingCount(), 0);
    EXPECT_EQ(empty.skipsLeft(), 3);
}

TEST(DayState, currentTaskIsTheFirstOpenTaskOfTheDay)
{
    const DayState state = dayOf({leftover(1, "L"), doneTask(2, "D", at(8)), openTask(3, "A"), openTask(4, "B")});
    ASSERT_TRUE(state.currentTask());
    EXPECT_EQ(state.currentTask()->title, "A");
}

TEST(DayState, aDayOfOnlyLeftoversHasNoCurrentTaskAndNothingRemaining)
{
    const DayState state = dayOf({leftover(1, "L1"), leftover(2, "L2")});
    EXPECT_EQ(state.currentTask(), std::nullopt);
    EXPECT_EQ(state.remainingCount(), 0);
    EXPECT_EQ(state.leftovers().size(), 2);
}

TEST(DayState, leftoversFromIsTheLatestDayWhateverTheOrder)
{
    const DayState state = dayOf({leftover(1, "a", "2024-03-09"), leftover(2, "b", "2024-03-02"), openTask(3, "c")});
    EXPECT_EQ(state.leftoversFrom(), "2024-03-09");
}

TEST(DayState, countsLeaveLeftoversOutEvenWhenDone)
{
    TaskItem doneLeftover = leftover(1, "old");
    doneLeftover.status = TaskItem::Status::done;
    const DayState state = dayOf({openTask(2, "A"), doneTask(3, "D", at(8)), doneLeftover, leftover(4, "L")});
    EXPECT_EQ(state.leftovers().size(), 2);
    EXPECT_EQ(state.doneCount(), 1);
    EXPECT_EQ(state.totalCount(), 2);
    EXPECT_EQ(state.remainingCount(), 1);
}

TEST(DayState, skipsLeftNeverGoesBelowZero)
{
    EXPECT_EQ(dayOf({}, 2).skipsLeft(), 1);
    EXPECT_EQ(dayOf({}, 3).skipsLeft(), 0);
    EXPECT_EQ(dayOf({}, 7).skipsLeft(), 0);
}

TEST(DayState, daysCompareFieldByField)
{
    EXPECT_EQ(dayOf({openTask(1, "a")}), dayOf({openTask(1, "a")}));
    EXPECT_NE(dayOf({openTask(1, "a")}), dayOf({openTask(1, "a")}, 1));
    EXPECT_NE(dayOf({openTask(1, "a"), openTask(2, "b")}), dayOf({openTask(2, "b"), openTask(1, "a")}));
}

} // namespace
} // namespace brindo

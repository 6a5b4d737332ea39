/*
 * Tests Observed values and observation tracking. set returns true and notifies only when the
 * value differs, and resetting the subscription handle stops the calls. A tracking scope records
 * the fields read through get or the call operator, not peek, and runs its handler once, on the
 * first real change of any of them; nested scopes keep their own reads.
 */
#include "platform/Observation/Observation.h"

#include <gtest/gtest.h>

#include <string>

using namespace brindo;

TEST(Observed, notifiesOnlyOnARealChange)
{
    Observed<std::string> field("a");
    int calls = 0;
    auto sub = field.subscribe([&] { ++calls; });
    EXPECT_FALSE(field.set("a"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(field.set("b"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(field.peek(), "b");
    sub.reset();
    field.set("c");
    EXPECT_EQ(calls, 1);
}

TEST(ObservationTracking, firesOnceForTheFirstChangeOfAnyFieldRead)
{
    Observed<int> a(1);
    Observed<int> b(2);
    Observed<int> untracked(3);
    int fired = 0;
    withObservationTracking([&] { (void)a.get(); (void)b(); (void)untracked.peek(); }, [&] { ++fired; });
    untracked.set(30);
    EXPECT_EQ(fired, 0);
    // Setting an equal value is no change, so the tracking stays armed.
    a.set(1);
    EXPECT_EQ(fired, 0);
    b.set(20);
    EXPECT_EQ(fired, 1);
    a.set(10);
    b.set(21);
    EXPECT_EQ(fired, 1);
}

TEST(ObservationTracking, handlerThatTracksAgainKeepsFollowing)
{
    Observed<int> value(0);
    int seen = 0;
    std::function<void()> track = [&] {
        withObservationTracking([&] { (void)value.get(); }, [&] { ++seen; track(); });
    };
    track();
    value.set(1);
    value.set(2);
    // The repeated 2 is no change: three changes give three calls, each handler arming the next.
    value.set(2);
    value.set(3);
    EXPECT_EQ(seen, 3);
}

TEST(ObservationTracking, nestedScopesTrackOnlyTheirOwnReads)
{
    Observed<int> outer(0);
    Observed<int> inner(0);
    int outerFired = 0;
    int innerFired = 0;
    withObservationTracking(
        [&] {
            (void)outer.get();
            withObservationTracking([&] { (void)inner.get(); }, [&] { ++innerFired; });
        },
        [&] { ++outerFired; });
    inner.set(1);
    EXPECT_EQ(innerFired, 1);
    EXPECT_EQ(outerFired, 0);
    outer.set(1);
    EXPECT_EQ(outerFired, 1);
}

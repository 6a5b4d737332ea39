/*
 * Checks that AnimationDriver::current is the most recently made driver still alive, even when
 * drivers are destroyed out of the order they were made.
 */
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

TEST(AnimationDriver, aDriverDestroyedOutOfOrderIsNeverCurrentAgain)
{
    ManualMainQueue queue;
    AnimationDriver outer(queue, queue);
    auto first = std::make_unique<AnimationDriver>(queue, queue);
    auto second = std::make_unique<AnimationDriver>(queue, queue);
    EXPECT_EQ(&AnimationDriver::current(), second.get());

    first.reset();
    EXPECT_EQ(&AnimationDriver::current(), second.get());
    second.reset();
    EXPECT_EQ(&AnimationDriver::current(), &outer);
}

/*
 * Exercises Animated values against an AnimationDriver on a ManualMainQueue, so time moves only
 * when a test calls advance or runTurn. The fixture forces reduce motion off for each test and
 * clears the override afterwards. withAnimation governs the writes in its body: a set there
 * changes target at once and moves presented over time, and a set outside any animation jumps.
 * Completions are checked against each animation's logical end, and driver.isTicking shows whether
 * frames are still scheduled.
 */
#include "platform/Animation/Animated.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Observation/Observation.h"
#include "platform/Scheduling/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace brindo;

namespace {

class AnimatedTest : public ::testing::Test {
protected:
    void SetUp() override { ReduceMotion::setOverride(false); }
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    // Frames and completions run only when the test advances this queue, so every time below is
    // exact.
    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
};

} // namespace

TEST_F(AnimatedTest, writesOutsideAnyAnimationJump)
{
    Animated<double> value(0);
    int changes = 0;
    value.onChange = [&] { ++changes; };
    value.set(10);
    EXPECT_EQ(value.presented(), 10);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(driver.isTicking());
}

TEST_F(AnimatedTest, modelChangesAtOnceWhileThePresentedValueMoves)
{
    // A view follows a model field; the write inside the body is the model's.
    Observed<double> model(0);
    Animated<double> shown(0);
    // follow must stay alive; while it does, each model write is passed on to shown inside
    // whatever animation is in effect.
    auto follow = model.subscribe([&] { shown.set(model.peek()); });

    withAnimation(Animation::linear(1.0), [&] { model.set(100); });
    EXPECT_EQ(model.peek(), 100);
    EXPECT_EQ(shown.target(), 100);
    EXPECT_EQ(shown.presented(), 0);
    EXPECT_TRUE(driver.isTicking());

    // The extra 1e-9 lets the frame at 0.25 s land; linear over 1 s from 0 to 100 gives 25 there.
    queue.advance(0.25 + 1e-9);
    EXPECT_NEAR(shown.presented(), 25, 1e-6);
    queue.advance(0.25);
    EXPECT_NEAR(shown.presented(), 50, 1e-6);
    // 0.25 + 0.25 + 0.6 passes the 1 s duration, so shown rests exactly at its target.
    queue.advance(0.6);
    EXPECT_EQ(shown.presented(), 100);
}

TEST_F(AnimatedTest, aValueOffScreenJumpsEvenInsideAnAnimation)
{
    Animated<double> hidden(0);
    Animated<double> shown(0);
    withAnimation(Animation::linear(1.0), [&] {
        // The second argument to set is whether the value is shown; with false the write jumps
        // even inside the animation.
        hidden.set(100, false);
        shown.set(100, true);
    });
    EXPECT_EQ(hidden.presented(), 100);
    EXPECT_FALSE(hidden.isAnimating());
    EXPECT_EQ(shown.presented(), 0);
    EXPECT_TRUE(shown.isAnimating());
}

TEST_F(AnimatedTest, easeCurvesAtKnownTimes)
{
    struct Case {
        Animation animation;
        double at;
        double expected;
    };
    // Expected values are 100 times the curve at the elapsed fraction. The 2 s timingCurve at 1 s
    // is the curve at 0.5, 0.8024, giving 80.24. With the 0.5 s delay the value is still 0 at 0.25
    // s; at 1.0 s it is 0.5 s into a 1 s linear run, giving 50.
    const Case cases[] = {
        {Animation::easeInOut(1.0), 0.5, 50},
        {Animation::easeIn(1.0), 0.5, 31.535681},
        {Animation::easeOut(1.0), 0.5, 68.464319},
        {Animation::timingCurve(0.25, 0.1, 0.25, 1.0, 2.0), 1.0, 80.240339},
        {Animation::linear(1.0).delay(0.5), 0.25, 0},
        {Animation::linear(1.0).delay(0.5), 1.0, 50},
    };
    for (const Case& c : cases) {
        Animated<double> value(0);
        withAnimation(c.animation, [&] { value.set(100); });
        // Frames come every 1/60 s; a frame falls on each of these times.
        queue.advance(c.at + 1e-9);
        EXPECT_NEAR(value.presented(), c.expected, 1e-4) << "at " << c.at;
        // Five more seconds ends every case, and each loop pass starts from a fresh value.
        queue.advance(5);
        EXPECT_EQ(value.presented(), 100);
    }
}

TEST_F(AnimatedTest, springSettlesExactlyAtItsTarget)
{
    Animated<Rect> frame(Rect(0, 0, 10, 10));
    double highest = 0;
    // Records the highest x seen on any change, so an overshoot past 100 is caught even after the
    // spring settles.
    frame.onChange = [&] { highest = std::max(highest, frame.presented().x); };
    withAnimation(Animation::spring(0.5, 0.3), [&] { frame.set(Rect(100, 50, 20, 10)); });
    // Half a second is the spring's response, yet it is still moving then.
    queue.advance(0.5);
    EXPECT_TRUE(frame.isAnimating());
    queue.advance(5);
    EXPECT_FALSE(frame.isAnimating());
    EXPECT_EQ(frame.presented(), Rect(100, 50, 20, 10));
    EXPECT_GT(highest, 105) << "a bouncy spring overshoots";
    EXPECT_FALSE(driver.isTicking());
}

TEST_F(AnimatedTest, springRetargetKeepsItsVelocity)
{
    // Two identical values; one is retargeted mid-flight onto the same target
    // it already had from a fresh start. Only velocity tells them apart.
    AnimationTrack carried(1, {0, 0, 0, 0});
    carried.animate({100, 0, 0, 0}, Animation::spring(0.5, 1.0), 0);
    carried.advance(0.1);
    const double before = carried.presented()[0];
    const double h = 1e-4;
    // The track's advance takes an absolute time, so this steps back to 0.1 - h; (x(0.1) - x(0.1 -
    // h)) / h estimates the velocity just before the retarget.
    carried.advance(0.1 - h);
    const double velocityBefore = (before - carried.presented()[0]) / h;

    // The last argument is the time of the retarget, matching the track's clock at 0.1.
    carried.animate({200, 0, 0, 0}, Animation::spring(0.5, 1.0), 0.1);
    EXPECT_NEAR(carried.presented()[0], before, 1e-9) << "no jump at the retarget";
    carried.advance(0.1 + h);
    const double velocityAfter = (carried.presented()[0] - before) / h;
    // A 1% tolerance; a spring restarted from rest would have a velocity near zero here.
    EXPECT_NEAR(velocityAfter, velocityBefore, std::abs(velocityBefore) * 0.01);
    EXPECT_GT(velocityBefore, 100);
}

TEST_F(AnimatedTest, completionFiresOnceWhenNothingAnimated)
{
    Animated<double> value(5);
    int completions = 0;
    // set(5) on a value already at 5 moves nothing, yet the completion still comes once, on the
    // next queue turn.
    withAnimation(Animation::easeOut(0.3), [&] { value.set(5); }, [&] { ++completions; });
    EXPECT_EQ(completions, 0) << "never inside the call";
    queue.runTurn();
    EXPECT_EQ(completions, 1);
    queue.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(driver.isTicking());
}

TEST_F(AnimatedTest, completionFiresAtTheLogicalEnd)
{
    struct Case {
        Animation animation;
        double logicalEnd;
    };
    // A delay adds to the duration: 0.14 + 0.2 = 0.34 and 0.1 + 0.4 = 0.5. A spring's logical end
    // is its response, even while it is still moving.
    const Case cases[] = {
        {Animation::easeIn(0.3), 0.3},
        {Animation::timingCurve(0.2, 1.15, 0.4, 1.0, 0.34), 0.34},
        {Animation::easeOut(0.2).delay(0.14), 0.34},
        {Animation::spring(0.4, 0.3), 0.4},
        {Animation::spring(0.4, 0.8).delay(0.1), 0.5},
    };
    for (const Case& c : cases) {
        Animated<double> value(0);
        int completions = 0;
        withAnimation(c.animation, [&] { value.set(1); }, [&] { ++completions; });
        // One millisecond short of the end, then exactly at it.
        queue.advance(c.logicalEnd - 0.001);
        EXPECT_EQ(completions, 0) << c.logicalEnd;
        queue.advance(0.001);
        EXPECT_EQ(completions, 1) << c.logicalEnd;
        queue.advance(5);
        EXPECT_EQ(completions, 1) << c.logicalEnd;
    }
}

TEST_F(AnimatedTest, interruptedAnimationStillCompletesOnce)
{
    Animated<double> value(0);
    int first = 0;
    int second = 0;
    withAnimation(Animation::easeIn(0.3), [&] { value.set(100); }, [&] { ++first; });
    queue.advance(0.1);
    // The retarget starts at 0.1 s. The first completion still comes at 0.3 s, and the second at
    // 0.1 + 0.5 = 0.6 s, reached by advancing 0.2 and then 0.3.
    withAnimation(Animation::spring(0.5, 1.0), [&] { value.set(-50); }, [&] { ++second; });
    queue.advance(0.2);
    EXPECT_EQ(first, 1) << "logically complete at its own end, although retargeted";
    EXPECT_EQ(second, 0);
    queue.advance(0.3);
    EXPECT_EQ(second, 1);
    queue.advance(5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(value.presented(), -50);
}

TEST_F(AnimatedTest, underReduceMotionValuesJumpAndCompletionFiresOnce)
{
    ReduceMotion::setOverride(true);
    Animated<double> value(0);
    int completions = 0;
    // Under reduce motion the write jumps, but the completion still waits for the next turn rather
    // than running inside the call.
    withAnimation(Animation::spring(), [&] { value.set(40); }, [&] { ++completions; });
    EXPECT_EQ(value.presented(), 40);
    EXPECT_FALSE(driver.isTicking());
    queue.runTurn();
    EXPECT_EQ(completions, 1);
    queue.advance(2);
    EXPECT_EQ(completions, 1);
}

TEST_F(AnimatedTest, reduceMotionIsReadWhenEachAnimationIsDecided)
{
    Animated<double> fade(0);
    Animated<double> slide(0);
    ReduceMotion::setOverride(true);
    // ignoringReduceMotion exempts only this animation from the override.
    withAnimation(Animation::easeOut(0.2).ignoringReduceMotion(), [&] { fade.set(1); });
    withAnimation(Animation::easeOut(0.2), [&] { slide.set(1); });
    EXPECT_TRUE(fade.isAnimating()) << "a fade that carries meaning runs regardless";
    EXPECT_EQ(slide.presented(), 1);
    // With the override off again, the next animation runs, because the setting is read anew for
    // each one.
    ReduceMotion::setOverride(false);
    withAnimation(Animation::easeOut(0.2), [&] { slide.set(0); });
    EXPECT_TRUE(slide.isAnimating());
}

TEST_F(AnimatedTest, driverTicksOnlyWhileSomethingMoves)
{
    Animated<double> value(0);
    int changes = 0;
    value.onChange = [&] { ++changes; };
    EXPECT_FALSE(driver.isTicking());
    EXPECT_EQ(queue.pendingTimedCount(), 0);

    withAnimation(Animation::linear(0.1), [&] { value.set(1); });
    EXPECT_TRUE(driver.isTicking());
    // 0.1 s of motion plus one frame interval lets the final frame land and the driver stop.
    queue.advance(0.1 + AnimationDriver::kFrameInterval);
    EXPECT_FALSE(driver.isTicking());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    const int settled = changes;
    queue.advance(10);
    EXPECT_EQ(changes, settled);
    // About one change per frame, no more.
    EXPECT_LE(settled, 8);
}

TEST_F(AnimatedTest, jumpStopsARunningAnimationInsideABody)
{
    Animated<double> value(0);
    withAnimation(Animation::linear(1), [&] {
        value.set(10);
        EXPECT_TRUE(value.isAnimating());
        // jump ends the animation that started two lines above, inside the same body.
        value.jump(20);
    });
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.presented(), 20);
}

TEST_F(AnimatedTest, innerAnimationGovernsItsOwnBodyOnly)
{
    Animated<double> outer(0);
    Animated<double> inner(0);
    Animated<double> after(0);
    withAnimation(Animation::linear(1), [&] {
        outer.set(1);
        // A nullopt animation makes the writes in its own body jump; after it, the outer animation
        // governs again.
        withAnimation(std::nullopt, [&] { inner.set(1); });
        after.set(1);
    });
    EXPECT_TRUE(outer.isAnimating());
    EXPECT_EQ(inner.presented(), 1);
    EXPECT_TRUE(after.isAnimating());
}

TEST_F(AnimatedTest, explicitAnimationIgnoresTheOneInEffect)
{
    Animated<double> value(0);
    int completions = 0;
    double presentedAtCompletion = 0;
    withAnimation(std::nullopt, [&] {
        // An animation passed to animate applies even though the body around it has none.
        value.animate(10, Animation::linear(0.5), [&] {
            ++completions;
            presentedAtCompletion = value.presented();
        });
    });
    EXPECT_TRUE(value.isAnimating());
    queue.advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(presentedAtCompletion, 10) << "a completion sees the value at its target";
}

TEST_F(AnimatedTest, valueDestroyedMidFlightStopsTheDriver)
{
    auto value = std::make_unique<Animated<double>>(0);
    withAnimation(Animation::linear(1), [&] { value->set(1); });
    queue.advance(0.2);
    // The value is destroyed mid-flight; the next frame must find nothing moving and stop ticking.
    value.reset();
    queue.advance(AnimationDriver::kFrameInterval);
    EXPECT_FALSE(driver.isTicking());
}

TEST_F(AnimatedTest, coloursKeepTheirHueWhileFadingIn)
{
    Animated<QColor> colour(QColor(0, 0, 0, 0));
    // From transparent black to opaque red, halfway keeps red at 255 with alpha 0.5; blending each
    // channel on its own would give red near 128.
    withAnimation(Animation::linear(1), [&] { colour.set(QColor(255, 0, 0)); });
    queue.advance(0.5);
    const QColor half = colour.presented();
    EXPECT_EQ(half.red(), 255);
    EXPECT_EQ(half.green(), 0);
    EXPECT_NEAR(half.alphaF(), 0.5, 0.01);
}

// A running motion finished ends at its target at once; the completion of
// its animation keeps its time, and a value at rest is left as it is.
TEST_F(AnimatedTest, finishedAMotionStandsAtItsTargetAndItsCompletionKeepsItsTime)
{
    Animated<double> moving(0);
    Animated<double> still(5);
    int completions = 0;
    int stillChanges = 0;
    still.onChange = [&] { ++stillChanges; };
    withAnimation(Animation::easeOut(1.0), [&] { moving.set(100); }, [&] { ++completions; });
    queue.advance(0.1);
    ASSERT_TRUE(moving.isAnimating());

    // finish sets moving at its target, but the completion keeps its time: 0.1 + 0.8 = 0.9 s is
    // still before the 1.0 s end, and 0.2 more passes it.
    moving.finish();
    still.finish();
    EXPECT_EQ(moving.presented(), 100);
    EXPECT_FALSE(moving.isAnimating());
    EXPECT_EQ(still.presented(), 5);
    EXPECT_EQ(stillChanges, 0);
    queue.advance(0.8);
    EXPECT_EQ(completions, 0);
    queue.advance(0.2);
    EXPECT_EQ(completions, 1);
}

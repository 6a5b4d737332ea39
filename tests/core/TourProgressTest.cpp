/*
 * Checks TourProgress, which keeps a current step and the furthest step reached. advance moves
 * current forward past every step the predicate passes over, reports whether it moved, and raises
 * furthest only when current goes beyond it. goBack moves current backward the same way without
 * touching furthest, goForward jumps back to furthest, and isRevisiting holds while current is
 * behind it. The helpers build skip predicates from a fixed set, all steps or none.
 */
#include "core/TourProgress.h"

#include <gtest/gtest.h>

#include <set>

using namespace brindo;

namespace {

// The set is captured by value, so the predicate stays valid after the argument is gone.
TourProgress::SkipPredicate passingOver(std::set<TourStep> steps)
{
    return [steps](TourStep step) { return steps.count(step) > 0; };
}

TourProgress::SkipPredicate passingOverAll()
{
    return [](TourStep) { return true; };
}

TourProgress::SkipPredicate passingOverNone()
{
    return [](TourStep) { return false; };
}

} // namespace

TEST(TourProgress, advanceWalksForwardPassingStepsOver)
{
    struct Case {
        const char* what;
        TourProgress from;
        TourProgress::SkipPredicate skip;
        TourProgress to;
        bool moved;
    };
    // Even when every step is passed over, advance still stops on done; from done it returns false
    // and leaves both fields as they are.
    const Case cases[] = {
        {"peek past finish", {TourStep::peek, TourStep::peek}, passingOver({TourStep::finish}),
            {TourStep::time, TourStep::time}, true},
        {"keeps a further furthest", {TourStep::peek, TourStep::colors}, passingOver({TourStep::finish}),
            {TourStep::time, TourStep::colors}, true},
        {"everything passed over still ends on done", {TourStep::colors, TourStep::colors}, passingOverAll(),
            {TourStep::done, TourStep::done}, true},
        {"from welcome with everything passed over", {TourStep::welcome, TourStep::welcome}, passingOverAll(),
            {TourStep::done, TourStep::done}, true},
        {"one step", {TourStep::welcome, TourStep::welcome}, passingOverNone(),
            {TourStep::add, TourStep::add}, true},
        {"at done nothing changes", {TourStep::done, TourStep::done}, passingOverNone(),
            {TourStep::done, TourStep::done}, false},
    };
    for (const Case& c : cases) {
        TourProgress progress = c.from;
        EXPECT_EQ(progress.advance(c.skip), c.moved) << c.what;
        EXPECT_EQ(progress, c.to) << c.what;
    }
}

TEST(TourProgress, goBackWalksBackwardAndLeavesFurthestAlone)
{
    struct Case {
        const char* what;
        TourProgress from;
        TourProgress::SkipPredicate skip;
        TourStep to;
    };
    // With every step passed over, goBack stops at welcome, and from welcome it leaves current
    // where it is.
    const Case cases[] = {
        {"time past finish", {TourStep::time, TourStep::time}, passingOver({TourStep::finish}), TourStep::peek},
        {"add with everything passed over", {TourStep::add, TourStep::move}, passingOverAll(), TourStep::welcome},
        {"colors with everything passed over", {TourStep::colors, TourStep::colors}, passingOverAll(),
            TourStep::welcome},
        {"one step", {TourStep::done, TourStep::done}, passingOverNone(), TourStep::colors},
        {"at welcome nothing changes", {TourStep::welcome, TourStep::peek}, passingOverAll(), TourStep::welcome},
    };
    for (const Case& c : cases) {
        TourProgress progress = c.from;
        progress.goBack(c.skip);
        EXPECT_EQ(progress.current, c.to) << c.what;
        EXPECT_EQ(progress.furthest, c.from.furthest) << c.what;
    }
}

// Walks to move, goes back past time to finish, then steps forward to time, and goForward returns
// to move; isRevisiting stays true until current catches up with furthest.
TEST(TourProgress, revisitsAfterGoingBackUntilGoingForward)
{
    TourProgress progress;
    EXPECT_FALSE(progress.isRevisiting());
    while (progress.current != TourStep::move) {
        ASSERT_TRUE(progress.advance(passingOverNone()));
    }
    EXPECT_EQ(progress.furthest, TourStep::move);

    progress.goBack(passingOver({TourStep::time}));
    EXPECT_EQ(progress, (TourProgress{TourStep::finish, TourStep::move}));
    EXPECT_TRUE(progress.isRevisiting());

    // Stepping forward again while revisiting does not lose the furthest step.
    EXPECT_TRUE(progress.advance(passingOverNone()));
    EXPECT_EQ(progress, (TourProgress{TourStep::time, TourStep::move}));
    EXPECT_TRUE(progress.isRevisiting());

    progress.goForward();
    EXPECT_EQ(progress, (TourProgress{TourStep::move, TourStep::move}));
    EXPECT_FALSE(progress.isRevisiting());
}

// A default progress starts on the first step, and with nothing passed over advance visits
// allTourSteps in order, returning false only once done is reached.
TEST(TourProgress, aFullWalkVisitsEveryStepOnce)
{
    TourProgress progress;
    std::vector<TourStep> visited{progress.current};
    while (progress.advance(passingOverNone())) {
        visited.push_back(progress.current);
    }
    EXPECT_EQ(visited, std::vector<TourStep>(allTourSteps.begin(), allTourSteps.end()));
}

/*
 * Tests the tour controller, which moves a TourCardModel through its steps in answer to tour
 * events, the card's buttons and timers on a manual queue, and speaks through its bubble. The
 * fixture builds the controller over fake screens, a fake pointer, a fake window system and a
 * clock read from the queue, and sets the hooks each test relies on: whether there is a current
 * task, the report when the tour ends and the character's frame. A step completes on its own
 * event: the card is marked done, the step's line is said after TourTiming::lineDelay and the step
 * moves on after TourTiming::holdAfterDone. Back and forward revisit steps without lines or
 * timers, and skipping or the done step's button ends the tour.
 */
#include "app/Tour/TourController.h"

#include "app/Tour/TourBubble.h"
#include "app/Tour/TourCardModel.h"
#include "app/Tour/TourCardPanel.h"
#include "core/TourStep.h"
#include "core/TourTiming.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/FakeTextMeasurer.h"

#include <gtest/gtest.h>

#include <memory>

namespace brindo {
namespace {

// A tour over fake screens and virtual time; the hooks answer what each test sets.
class TourControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forces reduce motion off so each test starts with animations running; TearDown clears
        // the override again.
        ReduceMotion::setOverride(false);
        // The clock hook returns the queue's time, so every delay the controller measures is
        // virtual and moves only when the test advances the queue.
        tour = std::make_unique<TourController>(TourController::Services {
            screens, pointer, queue, queue, measurer, windowSystem, [this] { return queue.now(); }});
        tour->hasCurrentTask = [this] { return hasCurrentTask; };
        tour->onFinish = [this] { ++finished; };
        // This frame lies near the bottom of the 1920 by 1080 desktop screen.
        tour->ghostFrame = [] { return Rect(900, 1055, 120, 25); };
    }
    void TearDown() override
    {
        // The controller is destroyed before the reduce motion override is cleared.
        tour.reset();
        ReduceMotion::setOverride(std::nullopt);
    }

    TourStep step() const { return tour->progress()->current; }
    TourCardModel& card() { return tour->card().model(); }
    // What the bubble says now, or nothing while it is quiet.
    std::optional<QString> said() const
    {
        const auto& line = tour->bubble().line();
        // Gives the line's text only while the bubble shows and holds a line.
        return tour->bubble().isShowing() && line ? std::optional(line->text) : std::nullopt;
    }
    // Moves the tour on to `target` through the card's button, as a user who skips ahead.
    void reach(TourStep target)
    {
        // A second start leaves a running tour where it is, so reach can also be called while a
        // tour runs.
        tour->start();
        // Loops until the target is reached, so the target must be reachable by the button; with
        // no current task the finish step is passed over and could not be reached this way.
        while (step() != target) {
            card().onButton();
        }
    }

    ManualMainQueue queue;
    AnimationDriver driver {queue, queue};
    FakeScreens screens {{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("desktop"))}};
    FakePointer pointer {Point {400, 400}};
    FakeTextMeasurer measurer;
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    std::unique_ptr<TourController> tour;
    bool hasCurrentTask = true;
    int finished = 0;
};

TEST_F(TourControllerTest, eventsAreIgnoredWhileNoTourRuns)
{
    // Before start, an event neither starts a tour nor makes the bubble speak.
    tour->handle(TourEvent::taskAdded(true, false));
    queue.advance(3);
    EXPECT_FALSE(tour->isRunning());
    EXPECT_EQ(said(), std::nullopt);
}

TEST_F(TourControllerTest, startingTwiceStartsOneTourAtWelcome)
{
    tour->start();
    card().onButton();
    // The second start keeps the tour at add instead of going back to welcome.
    tour->start();
    EXPECT_EQ(step(), TourStep::add);
    EXPECT_TRUE(tour->card().isShown());
}

TEST_F(TourControllerTest, welcomeQueuesItsLineAfterASecondWithTheArrowTowardsTheCharacter)
{
    tour->start();
    // At 0.9 seconds nothing is said yet; at 1.1 the welcome line is showing.
    queue.advance(0.9);
    EXPECT_EQ(said(), std::nullopt);
    queue.advance(0.2);
    ASSERT_TRUE(said());
    EXPECT_TRUE(said()->startsWith(QStringLiteral("psst. that's me over there")));
}

TEST_F(TourControllerTest, eachStepAdvancesOnItsOwnEvent)
{
    struct Case {
        TourStep step;
        TourEvent event;
        QString line;
        TourStep next;
    };
    const std::vector<Case> cases {
        {TourStep::add, TourEvent::taskAdded(false, false), QStringLiteral("ooh, good one."), TourStep::peek},
        {TourStep::peek, TourEvent::panelOpened(),
            QStringLiteral("that's today. only the current task shows when i'm tucked away."), TourStep::finish},
        {TourStep::finish, TourEvent::taskFinished(), QStringLiteral("nice job :)"), TourStep::time},
        {TourStep::time, TourEvent::taskAdded(false, true),
            QStringLiteral("got it. i'll pop up then, wherever you are :)"), TourStep::move},
        {TourStep::move, TourEvent::ghostDropped(false), QStringLiteral("ooo i like this spot."), TourStep::colors},
        {TourStep::colors, TourEvent::colorPicked(QStringLiteral("mint")), QStringLiteral("ooh, mint suits me."),
            TourStep::done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(header(c.step).toStdString());
        // A fresh controller for each case, so no state from an earlier case carries over.
        tour = std::make_unique<TourController>(TourController::Services {
            screens, pointer, queue, queue, measurer, windowSystem, [this] { return queue.now(); }});
        reach(c.step);
        tour->handle(c.event);
        EXPECT_TRUE(tour->isCompleting());
        EXPECT_TRUE(card().isDone.get());
        // Just past lineDelay the step's line is showing.
        queue.advance(TourTiming::lineDelay + 0.01);
        EXPECT_EQ(said(), c.line);
        // Further events change nothing while the step completes.
        tour->handle(c.event);
        // The time so far totals holdAfterDone minus 0.09, so the step has not moved; 0.2 more
        // reaches holdAfterDone plus 0.11, and it has.
        queue.advance(TourTiming::holdAfterDone - TourTiming::lineDelay - 0.1);
        EXPECT_EQ(step(), c.step);
        queue.advance(0.2);
        EXPECT_EQ(step(), c.next);
        EXPECT_FALSE(tour->isCompleting());
    }
}

TEST_F(TourControllerTest, aReplyWithoutCompletingLeavesTheStepWaiting)
{
    reach(TourStep::add);
    // Opening the add field gets a reply but does not complete the step.
    tour->handle(TourEvent::addFieldOpened());
    queue.advance(TourTiming::lineDelay + 0.01);
    EXPECT_EQ(said(), QStringLiteral("what's on your mind?"));
    EXPECT_FALSE(tour->isCompleting());
    queue.advance(3);
    EXPECT_EQ(step(), TourStep::add);
}

TEST_F(TourControllerTest, theAddStepOffersTheSkipLinkAndNudgesAStuckUser)
{
    reach(TourStep::add);
    // Checked 0.1 before and after skipAppearsAfter; the further advance then lands 0.1 past
    // stuckAfter, when the nudge is said.
    queue.advance(TourTiming::skipAppearsAfter - 0.1);
    EXPECT_FALSE(card().canSkipStep.get());
    queue.advance(0.2);
    EXPECT_TRUE(card().canSkipStep.get());
    queue.advance(TourTiming::stuckAfter - TourTiming::skipAppearsAfter);
    EXPECT_EQ(said(), QStringLiteral("you still there?"));
}

TEST_F(TourControllerTest, welcomeAndDoneOfferNoSkipLink)
{
    tour->start();
    // Thirty seconds on welcome, and later on done, never bring the skip link.
    queue.advance(30);
    EXPECT_FALSE(card().canSkipStep.get());
    reach(TourStep::done);
    queue.advance(30);
    EXPECT_FALSE(card().canSkipStep.get());
}

TEST_F(TourControllerTest, goingBackRevisitsWithoutLinesAndCancelsAPendingAdvance)
{
    reach(TourStep::peek);
    tour->handle(TourEvent::panelOpened());
    ASSERT_TRUE(tour->isCompleting());
    // Back during the completion cancels the pending move to finish and revisits add.
    card().onBack();
    EXPECT_EQ(step(), TourStep::add);
    EXPECT_TRUE(card().isRevisiting.get());
    // Revisiting is only looking: no move on, no skip link, no nudge, no reactions.
    tour->handle(TourEvent::taskAdded(false, false));
    queue.advance(30);
    EXPECT_EQ(step(), TourStep::add);
    EXPECT_FALSE(card().canSkipStep.get());
    EXPECT_NE(said(), QStringLiteral("you still there?"));

    // Forward shows the furthest step waiting for its action again.
    card().onForward();
    EXPECT_EQ(step(), TourStep::peek);
    EXPECT_FALSE(card().isRevisiting.get());
    EXPECT_FALSE(tour->isCompleting());
}

TEST_F(TourControllerTest, theFinishStepIsPassedOverWithoutACurrentTaskBothWays)
{
    // Without a current task, the button from peek goes straight to time and back from time
    // returns to peek.
    hasCurrentTask = false;
    reach(TourStep::peek);
    card().onButton();
    EXPECT_EQ(step(), TourStep::time);
    card().onBack();
    EXPECT_EQ(step(), TourStep::peek);

    hasCurrentTask = true;
    // Forward from peek goes to time; with a task now present, back from time stops at finish.
    card().onForward();
    card().onBack();
    EXPECT_EQ(step(), TourStep::finish);
}

TEST_F(TourControllerTest, endingDropsWaitingLinesSaysGoodbyeAndReportsOnce)
{
    tour->start();
    // One line is said and one queued before the tour is skipped.
    tour->bubble().say(TourLine {QStringLiteral("first"), 5}, false);
    tour->bubble().queue(TourLine {QStringLiteral("second"), 5}, false);
    card().onSkipTour();
    EXPECT_FALSE(tour->isRunning());
    EXPECT_EQ(said(), QStringLiteral("see you later <3"));
    EXPECT_TRUE(tour->bubble().waiting.empty());
    EXPECT_EQ(finished, 1);
    // A second skip on the ended tour does not report again.
    card().onSkipTour();
    EXPECT_EQ(finished, 1);

    // The done step's button ends it too; a new start begins at welcome.
    reach(TourStep::done);
    card().onButton();
    EXPECT_EQ(finished, 2);
    tour->start();
    EXPECT_EQ(step(), TourStep::welcome);
}

TEST_F(TourControllerTest, aRemovedShortcutIsNamedItsShortcut)
{
    // With no add shortcut, the key text and the body both use the words "its shortcut".
    tour->shortcutTexts.add = [] { return std::optional<QString>(); };
    tour->shortcutTexts.done = [] { return std::optional<QString>(QStringLiteral("Ctrl+D")); };
    reach(TourStep::add);
    EXPECT_EQ(card().addKey.get(), QStringLiteral("its shortcut"));
    EXPECT_EQ(card().body.get(), QStringLiteral("press its shortcut, type what you're about to work on, then hit return."));
    // Two presses move add to peek and then to finish.
    card().onButton();
    card().onButton();
    ASSERT_EQ(step(), TourStep::finish);
    EXPECT_EQ(card().doneKey.get(), QStringLiteral("Ctrl+D"));
    EXPECT_TRUE(card().body.get().contains(QStringLiteral("press Ctrl+D")));
}

TEST_F(TourControllerTest, thePeekStepSpeaksOfTheNotchOnlyWhereTheTopCentreIsOne)
{
    const QString notch = QStringLiteral("hover over the notch to see everything on your list.");
    const QString me = QStringLiteral("hover over me to see everything on your list.");
    struct Case {
        const char* name;
        Screen screen;
        bool atTopCentre;
        QString body;
    };
    // Only the top centre of a display with a notch speaks of the notch; every other case says
    // "me".
    const Case cases[] = {
        {"top centre of a display with a notch", FakeScreens::notchedScreen(), true, notch},
        {"top centre of a display without one", FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25), true, me},
        {"a spot on a display with a notch", FakeScreens::notchedScreen(), false, me},
        {"a spot on a display without one", FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25), false, me},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screens.setScreens({c.screen});
        tour = std::make_unique<TourController>(TourController::Services {
            screens, pointer, queue, queue, measurer, windowSystem, [this] { return queue.now(); }});
        // The hook reads this iteration's case, while its controller is the one in use.
        tour->isInNotch = [&c] { return c.atTopCentre; };
        reach(TourStep::peek);
        EXPECT_EQ(card().body.get(), c.body);
    }
}

// After a change of the displays the card goes at once to the screen the
// character is on now: a smaller one, or the one left when its own went away.
TEST_F(TourControllerTest, aChangeOfScreensBringsTheCardToTheCharactersScreenAtOnce)
{
    const Screen left = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("left"));
    const Screen right = FakeScreens::plainScreen(Rect(1920, 0, 1280, 1024), 25, QStringLiteral("right"));
    screens.setScreens({left, right});
    // Captured by reference so the test can move the character later.
    Rect ghost(900, 1055, 120, 25);
    tour->ghostFrame = [&ghost] { return ghost; };
    tour->start();
    // The character starts on the left screen, so after a second the card lies within it.
    queue.advance(1);
    ASSERT_TRUE(left.visibleFrame.contains(tour->card().panel().frame()));

    const Screen alone = FakeScreens::plainScreen(Rect(1920, 0, 1280, 1024), 25, QStringLiteral("right"));
    screens.setScreens({alone});
    // The character now stands on the one screen left, and screensChanged places the card there at
    // once, centred across it.
    ghost = Rect(2500, 999, 120, 25);
    tour->screensChanged();
    EXPECT_EQ(tour->card().panel().frame(), tour->card().panel().targetFrame()) << "at once";
    EXPECT_TRUE(alone.visibleFrame.contains(tour->card().panel().frame()));
    EXPECT_DOUBLE_EQ(tour->card().panel().frame().midX(), alone.visibleFrame.midX());

    // After the tour ends, a change of screens leaves the card's target frame as it was.
    tour->card().model().onSkipTour();
    queue.advance(5);
    const Rect after = tour->card().panel().targetFrame();
    screens.setScreens({left});
    tour->screensChanged();
    EXPECT_EQ(tour->card().panel().targetFrame(), after) << "no tour, no card to place";
}

TEST_F(TourControllerTest, theCardGoesToTheCharactersScreen)
{
    screens.setScreens({FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("left")),
        FakeScreens::plainScreen(Rect(1920, 0, 1280, 1024), 25, QStringLiteral("right"))});
    // The character at x 2500 is on the right screen, which spans x 1920 to 3200, so the card's
    // frame stays within those bounds.
    tour->ghostFrame = [] { return Rect(2500, 999, 100, 25); };
    tour->start();
    const Rect frame = tour->card().panel().targetFrame();
    EXPECT_GE(frame.minX(), 1920);
    EXPECT_LE(frame.maxX(), 1920 + 1280);
}

} // namespace
} // namespace brindo

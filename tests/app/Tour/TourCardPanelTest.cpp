/*
 * Tests the panel that carries the tour card: where it places itself on a screen, how it moves and
 * fades in virtual time on the harness queue, and that its demo film and scheduled work stop once
 * it is hidden. Each test gets a fresh fixture holding a harness with fake screens, a manual queue
 * and a text measurer, plus a fake window system and a card built over them. Time passes only
 * through the harness queue's advance calls, so each check reads the panel's state at an exact
 * point of a fade or move.
 */
#include "app/Tour/TourCardPanel.h"

#include "TourHarness.h"
#include "app/Tour/TourCardView.h"
#include "app/Tour/TourDemo.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"

#include <gtest/gtest.h>

using namespace brindo;

namespace {

class TourCardPanelTest : public ::testing::Test {
protected:
    // Takes the first of the harness's screens, so these tests need at least one to exist.
    Screen screen() const { return harness.screens.screens().front(); }

    test::TourHarness harness;
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    // Declared after the harness and the window system, so by the order of member initialisation
    // both exist when the card's constructor receives them.
    TourCardPanel card{harness.screens, harness.context(), windowSystem};
};

} // namespace

TEST_F(TourCardPanelTest, placesItselfInTheMiddleOfTheVisibleFrame)
{
    card.place(screen());
    const Rect frame = card.panel().targetFrame();
    const Rect area = screen().visibleFrame;
    EXPECT_DOUBLE_EQ(frame.midX(), area.midX());
    EXPECT_DOUBLE_EQ(frame.midY(), area.midY());
    // The frame is the card width plus a clear margin on each side, so the margin is part of the
    // panel's frame.
    EXPECT_DOUBLE_EQ(frame.w(), TourCardView::kCardWidth + 2 * TourCardView::kMargin);
    // Placing alone computes a frame but does not order the panel in.
    EXPECT_FALSE(card.panel().isOrderedIn());
}

// A screen too short for the card keeps its footer, with the buttons, on
// the screen; only the clear margin reaches past the edge.
TEST_F(TourCardPanelTest, onAScreenTooShortForTheCardItsFooterStaysOnTheScreen)
{
    card.model().step.set(TourStep::time);
    const QSizeF size = TourCardView::fittingSize(TourCardView::fields(card.model()), harness.measurer);
    // The fitting size includes the margin above and below, so subtracting both leaves the card's
    // own height.
    const double cardHeight = size.height() - 2 * TourCardView::kMargin;
    const Screen fits = FakeScreens::plainScreen(Rect(0, 0, 1024, cardHeight + 32), 32);
    // Built 40 lower than the screen that fits, so the card is taller than what this screen
    // offers.
    const Screen short_ = FakeScreens::plainScreen(Rect(0, 0, 1024, cardHeight - 40 + 32), 32);

    card.place(fits);
    EXPECT_DOUBLE_EQ(card.panel().targetFrame().midY(), fits.visibleFrame.midY()) << "a card that fits is centred";
    card.place(short_);
    const Rect frame = card.panel().targetFrame();
    EXPECT_DOUBLE_EQ(frame.midX(), short_.visibleFrame.midX());
    // The card's own bottom edge, one margin above the frame's, sits on the visible bottom; only
    // the margin reaches below it.
    EXPECT_DOUBLE_EQ(frame.minY() + TourCardView::kMargin, short_.visibleFrame.minY()) << "the card's bottom edge on the screen's";
    const TourCardView::Layout layout = TourCardView::layout(TourCardView::fields(card.model()), harness.measurer);
    const QRectF footer = layout.footer;
    // The layout gives the footer in panel coordinates; toScreenSpace maps it through the frame
    // before the containment check.
    const Rect footerOnScreen = toScreenSpace(PanelRect(footer.x(), footer.y(), footer.width(), footer.height()), frame);
    EXPECT_TRUE(short_.visibleFrame.contains(footerOnScreen));
}

TEST_F(TourCardPanelTest, movesWhileShownAndJumpsUnderReduceMotion)
{
    card.place(screen());
    card.show();
    // One second is enough for the fade in to end, so the move below starts on a fully shown card.
    harness.queue.advance(1);
    card.model().step.set(TourStep::add);
    card.place(screen());
    // Halfway through the move the frame has not reached its target, which shows the move is
    // animated.
    harness.queue.advance(TourCardPanel::kMoveSeconds / 2);
    EXPECT_NE(card.panel().frame(), card.panel().targetFrame()) << "moving while shown";
    harness.queue.advance(1);

    // With reduce motion on, the next place sets the frame to its target at once.
    ReduceMotion::setOverride(true);
    card.model().step.set(TourStep::move);
    card.place(screen());
    EXPECT_EQ(card.panel().frame(), card.panel().targetFrame());
}

TEST_F(TourCardPanelTest, fadesInAndOutOverAQuarterSecondEvenUnderReduceMotion)
{
    // Reduce motion does not shorten the fade: alpha is still between 0 and 1 halfway through.
    ReduceMotion::setOverride(true);
    card.place(screen());
    card.show();
    EXPECT_TRUE(card.panel().isOrderedIn());
    harness.queue.advance(TourCardPanel::kFadeSeconds / 2);
    EXPECT_GT(card.panel().alpha(), 0);
    EXPECT_LT(card.panel().alpha(), 1);
    harness.queue.advance(TourCardPanel::kFadeSeconds);
    EXPECT_DOUBLE_EQ(card.panel().alpha(), 1);

    card.hide();
    harness.queue.advance(TourCardPanel::kFadeSeconds / 2);
    // During the fade out the panel stays ordered in; it is ordered out only after the fade ends.
    EXPECT_TRUE(card.panel().isOrderedIn());
    EXPECT_LT(card.panel().alpha(), 1);
    harness.queue.advance(TourCardPanel::kFadeSeconds);
    EXPECT_FALSE(card.panel().isOrderedIn());
}

TEST_F(TourCardPanelTest, showingAShownCardStartsNoSecondFade)
{
    card.show();
    harness.queue.advance(1);
    // A second show on a card already at alpha 1 leaves both alpha and its target at 1, so no fade
    // restarts from 0.
    card.show();
    EXPECT_DOUBLE_EQ(card.panel().alpha(), 1);
    EXPECT_DOUBLE_EQ(card.panel().targetAlpha(), 1);
}

// Hidden and shown again before the fade out ended: the card stays.
TEST_F(TourCardPanelTest, aFadeOutDoesNotTakeAwayACardShownAgain)
{
    card.show();
    harness.queue.advance(1);
    card.hide();
    harness.queue.advance(TourCardPanel::kFadeSeconds / 2);
    // Shown again halfway through the fade out; a second later the panel is still in at full
    // alpha, so the abandoned fade out did not order it out.
    card.show();
    harness.queue.advance(1);
    EXPECT_TRUE(card.panel().isOrderedIn());
    EXPECT_TRUE(card.isShown());
    EXPECT_DOUBLE_EQ(card.panel().alpha(), 1);
}

TEST_F(TourCardPanelTest, theFilmPlaysWhileShownAndNothingRunsOnceHidden)
{
    card.model().step.set(TourStep::add);
    card.place(screen());
    card.show();
    harness.queue.advance(2);
    // The add step's picture is a demo film.
    auto* demo = qobject_cast<TourDemo*>(card.view().pictureView());
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isPlaying());

    card.hide();
    // A tenth of a second past the fade out the film has stopped.
    harness.queue.advance(TourCardPanel::kFadeSeconds + 0.1);
    EXPECT_FALSE(demo->isPlaying());
    // One more frame interval and a run until idle leave no ticking driver and no timed or turn
    // work pending.
    harness.queue.advance(AnimationDriver::kFrameInterval);
    harness.queue.runUntilIdle();
    EXPECT_FALSE(harness.driver.isTicking());
    EXPECT_EQ(harness.queue.pendingTimedCount(), 0);
    EXPECT_EQ(harness.queue.pendingTurnCount(), 0);

    card.show();
    harness.queue.advance(0.1);
    EXPECT_TRUE(demo->isPlaying());
    // After the film was stopped, showing again starts it over, so only one pass has begun.
    EXPECT_EQ(demo->passCount(), 1) << "a new showing starts the film from its first frame";
}

// The right screen spans x 1920 to 3200, so a frame at x 2000 goes there; one at x 100 goes left;
// a zero frame or one at 5000,5000 that lies on no screen falls back to the first screen, and with
// no screens there is no result.
TEST(TourCardPanelScreenTest, goesToTheScreenOfTheCharacterElseTheMainOne)
{
    const Screen left = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32, QStringLiteral("left"));
    const Screen right = FakeScreens::plainScreen(Rect(1920, 0, 1280, 800), 32, QStringLiteral("right"));
    FakeScreens screens{{left, right}};
    EXPECT_EQ(TourCardPanel::screenFor(Rect(2000, 700, 200, 32), screens)->name, QStringLiteral("right"));
    EXPECT_EQ(TourCardPanel::screenFor(Rect(100, 1040, 200, 32), screens)->name, QStringLiteral("left"));
    EXPECT_EQ(TourCardPanel::screenFor(Rect(), screens)->name, QStringLiteral("left")) << "a zero frame means the main screen";
    EXPECT_EQ(TourCardPanel::screenFor(Rect(5000, 5000, 10, 10), screens)->name, QStringLiteral("left"));
    FakeScreens none;
    EXPECT_FALSE(TourCardPanel::screenFor(Rect(0, 0, 10, 10), none));
}

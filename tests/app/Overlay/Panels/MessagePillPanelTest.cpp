/*
 * Drives the message pill panel on the floating-panel harness, with a manually advanced queue
 * supplying time and a fake window system taking what is presented. Each test shows, follows,
 * hides or clicks the pill, advances the queue by seconds, and then checks the panel's frame, the
 * content view's fields and the callback log. The fixture wires onButton and onHidden once, so
 * each call appends a string to events. Each entry is tagged with whether the pill still shows or
 * the panel is still ordered in, so comparing the log also checks when each callback ran relative
 * to the close.
 */
#include "app/Overlay/Panels/MessagePillPanel.h"

#include "app/Overlay/Panels/FloatingPanelHarness.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/MessagePillView.h"
#include "platform/Panels/Panel.h"
#include "support/QtPrinters.h"

#include <string>
#include <vector>

using namespace brindo;
using Button = PillMessage::Button;

namespace {

// Default message for heightAt and most shows; the click tests rely on it offering done and +10m
// buttons.
const PillMessage kTimeUp = PillMessage::timeUp(30);
// The character's compact frame under the notch: x, y, width, height.
const Rect kAnchor(646, 918, 220, 32);

class MessagePillPanelTest : public test::FloatingPanelTest {
protected:
    MessagePillPanelTest()
    {
        // The suffix appears only if the pill still reports showing when the button callback runs;
        // the expected logs have none, so a close must already have begun before onButton fires.
        pill.onButton = [this](Button button) {
            events.push_back("button " + toString(button).toStdString() + (pill.isShowing() ? " (showing)" : ""));
        };
        // Likewise, " (still in)" appears only if onHidden runs while the panel is still ordered
        // in.
        pill.onHidden = [this] {
            events.push_back(std::string("hidden") + (pill.panel().isOrderedIn() ? " (still in)" : ""));
        };
    }

    // Expected open height at a width, rounded up to match the panel, whose frames these tests
    // compare with exact equality.
    double heightAt(double width, const PillMessage& message = kTimeUp) const
    {
        return std::ceil(MessagePillView::fittingHeight(message, width, measurer));
    }

    // Looks the button up in the content view, which stays null until the first show builds the
    // window, so call it only after a show.
    QWidget* button(Button which) const { return pill.contentView()->buttonView(which); }

    // Declared in the derived fixture, so it is built after the harness's screens, context and
    // windowSystem that it takes.
    MessagePillPanel pill{screens, context, windowSystem};
    std::vector<std::string> events;
};

} // namespace

TEST_F(MessagePillPanelTest, growsOutOfTheCharactersEdgeIntoItsOpenFrame)
{
    // Following the character while hidden builds no window; the first show does.
    pill.follow(kAnchor);
    pill.hide();
    EXPECT_FALSE(pill.isBuilt());
    EXPECT_EQ(pill.contentView(), nullptr);
    // Height at the anchor's 220-point width, since the open pill takes the anchor's width.
    const double h = heightAt(kAnchor.width);
    // Opening down, the one-point sliver sits at 918 - 1 = 917 against the anchor's y and the open
    // frame ends at 918; opening up, both start at the anchor's far edge, 918 + 32 = 950.
    const struct {
        bool opensUp;
        Rect sliver;
        Rect open;
    } cases[] = {
        {false, Rect(646, 917, 220, 1), Rect(646, 918 - h, 220, h)},
        {true, Rect(646, 950, 220, 1), Rect(646, 950, 220, h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opensUp ? "up" : "down");
        pill.setOpensUp(c.opensUp);
        pill.show(kTimeUp, kAnchor);
        EXPECT_TRUE(pill.isShowing());
        EXPECT_EQ(pill.shownFrame(), c.open);
        EXPECT_EQ(pill.panel().frame(), c.sliver);
        EXPECT_TRUE(pill.panel().isOrderedIn());
        // At 0.1 s the growth is partway; by 0.25 s in total it has landed, so the opening takes
        // no longer than that.
        queue.advance(0.1);
        const Rect midway = pill.panel().frame();
        EXPECT_GT(midway.height, 1);
        EXPECT_LT(midway.height, h);
        queue.advance(0.15);
        EXPECT_EQ(pill.panel().frame(), c.open);
        EXPECT_EQ(pill.contentView()->fields().opensUp, c.opensUp);
    }
}

// Without a compositor the window is cut to the pill: every frame of its
// growth and of a move to a wider character goes out with the cut for its
// own size.
TEST_F(MessagePillPanelTest, everyNewSizeGoesOutWithItsOwnCut)
{
    windowSystem->compositing = false;
    pill.show(kTimeUp, kAnchor);
    // Clearing after the show leaves only the frames of the growth and of the follow to check.
    windowSystem->presented.clear();
    queue.advance(0.3);
    // Over 0.3 s the growth must present several frames, not just its end.
    ASSERT_GT(windowSystem->presented.size(), 3u) << "frames of the growth";
    pill.follow(Rect(600, 918, 300, 32));
    // The follow to the 300-wide anchor resizes the pill at once, so the last frame is 300 wide.
    ASSERT_EQ(windowSystem->presented.back().geometry.width(), 300);
    for (const FakeWindowSystem::Presented& frame : windowSystem->presented) {
        SCOPED_TRACE(frame.geometry.height());
        expectCutFitsPicture(frame);
    }
}

TEST_F(MessagePillPanelTest, standsOpenAtOnceWithReducedMotion)
{
    // No queue advance follows: under reduced motion both the frame and the text must be final
    // straight after show.
    ReduceMotion::setOverride(true);
    pill.show(kTimeUp, kAnchor);
    EXPECT_EQ(pill.panel().frame(), *pill.shownFrame());
    EXPECT_EQ(pill.contentView()->visibleText(), kTimeUp.text);
}

TEST_F(MessagePillPanelTest, aButtonIsReportedAfterTheCloseBeganAndBeforeOnHidden)
{
    // With and without motion the order must be the same: the close starts before onButton, and
    // onHidden comes only after the panel is ordered out.
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
        ReduceMotion::setOverride(reduceMotion);
        events.clear();
        pill.show(kTimeUp, kAnchor);
        // One second lets the opening and the typing finish before the click.
        queue.advance(1);
        click(button(Button::done));
        EXPECT_FALSE(pill.isShowing());
        EXPECT_EQ(pill.shownFrame(), std::nullopt);
        EXPECT_EQ(events, (std::vector<std::string>{"button done"}));
        // 0.2 s is enough for the close to finish in both modes, and "hidden" carries no " (still
        // in)".
        queue.advance(0.2);
        EXPECT_EQ(events, (std::vector<std::string>{"button done", "hidden"}));
        EXPECT_FALSE(pill.panel().isOrderedIn());
    }
}

TEST_F(MessagePillPanelTest, aSecondPressWhileClosingReportsNothing)
{
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
        ReduceMotion::setOverride(reduceMotion);
        events.clear();
        pill.show(kTimeUp, kAnchor);
        queue.advance(1);
        // The first +10m press starts the close and is the only one reported; the second +10m and
        // the done press land on a closing pill and report nothing.
        click(button(Button::plusTen));
        // The pill is still on screen, sliding shut: its buttons take clicks.
        click(button(Button::plusTen));
        click(button(Button::done));
        queue.advance(0.2);
        EXPECT_EQ(events, (std::vector<std::string>{"button +10m", "hidden"}));
    }
}

TEST_F(MessagePillPanelTest, expiresAfterThirtySecondsWithoutAButton)
{
    pill.show(kTimeUp, kAnchor);
    // Expiry is 30 s from the show: still showing at 29.9 s, closing at 30 s.
    queue.advance(29.9);
    EXPECT_TRUE(pill.isShowing());
    queue.advance(0.1);
    EXPECT_FALSE(pill.isShowing());
    // An expiry reports no button; onHidden follows once the 0.2 s close ends.
    EXPECT_TRUE(events.empty());
    queue.advance(0.2);
    EXPECT_EQ(events, (std::vector<std::string>{"hidden"}));
}

TEST_F(MessagePillPanelTest, thePointerOnThePillHoldsTheExpiryAndLeavingStartsAFreshOne)
{
    pill.show(kTimeUp, kAnchor);
    // At 25 s the pointer enters; 15 more seconds pass the original 30 s mark without a close, and
    // leaving then grants a full 30 s again rather than the 5 s that were left.
    queue.advance(25);
    enter(pill.hostingView());
    queue.advance(15);
    EXPECT_TRUE(pill.isShowing());
    leave(pill.hostingView());
    queue.advance(29.9);
    EXPECT_TRUE(pill.isShowing());
    queue.advance(0.1);
    EXPECT_FALSE(pill.isShowing());
}

TEST_F(MessagePillPanelTest, aShowUnderTheRestingPointerStillCountsDown)
{
    pill.show(kTimeUp, kAnchor);
    enter(pill.hostingView());
    // The pointer is already over the pill when this second show comes, with no fresh enter event;
    // the show must still start a countdown that ends at 30 s.
    pill.show(kTimeUp, kAnchor);
    queue.advance(30);
    EXPECT_FALSE(pill.isShowing());
}

TEST_F(MessagePillPanelTest, hoveringAHiddenPillStartsNothing)
{
    // Enter and leave on a pill that was never shown must arm no expiry.
    enter(pill.hostingView());
    leave(pill.hostingView());
    EXPECT_FALSE(pill.isExpiryPending());
    EXPECT_TRUE(atRest());
}

TEST_F(MessagePillPanelTest, followsOnlyWhileShowing)
{
    const Rect wider(600, 918, 300, 32);
    // Following before any show is ignored entirely: the anchor stays empty.
    pill.follow(wider);
    EXPECT_EQ(pill.anchor(), Rect());

    // Sixty characters wrap at 220 points, so a wider anchor changes the height.
    const PillMessage longer{QString(60, QLatin1Char('a')), {}};
    pill.show(longer, kAnchor);
    queue.advance(0.3);
    pill.follow(kAnchor);
    EXPECT_EQ(pill.panel().frame(), *pill.shownFrame());

    // Wider: measured again, the text needs fewer lines.
    pill.follow(wider);
    EXPECT_EQ(pill.anchor(), wider);
    // Opening down, the frame's y is the anchor's y, 918, minus the new height.
    const Rect followed(600, 918 - heightAt(300, longer), 300, heightAt(300, longer));
    EXPECT_EQ(pill.shownFrame(), followed);
    EXPECT_EQ(pill.panel().frame(), followed);
    EXPECT_LT(followed.height, heightAt(220, longer));

    // After hide a follow is ignored again: the anchor stays on the wider rect and there is no
    // shown frame.
    pill.hide();
    pill.follow(kAnchor);
    EXPECT_EQ(pill.anchor(), wider);
    EXPECT_EQ(pill.shownFrame(), std::nullopt);
}

TEST_F(MessagePillPanelTest, hideOnAHiddenOrClosingPillDoesNothing)
{
    pill.hide();
    EXPECT_TRUE(atRest());
    pill.show(kTimeUp, kAnchor);
    queue.advance(1);
    // The second hide lands on a closing pill and must not schedule a second onHidden.
    pill.hide();
    pill.hide();
    queue.advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{"hidden"}));
}

TEST_F(MessagePillPanelTest, aShowWhileClosingOpensAgainAndTheEarlierCloseNeverLands)
{
    pill.show(kTimeUp, kAnchor);
    queue.advance(1);
    // 0.1 s into the close, before its 0.2 s end, a new show restarts the opening from a one-point
    // sliver.
    pill.hide();
    queue.advance(0.1);
    const PillMessage reminder{QStringLiteral("it's 3pm"), {}};
    pill.show(reminder, kAnchor);
    EXPECT_EQ(pill.panel().frame().height, 1);
    // A second later the earlier close's end has passed without firing onHidden or ordering the
    // panel out.
    queue.advance(1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(pill.panel().isOrderedIn());
    EXPECT_EQ(pill.panel().frame(), *pill.shownFrame());
    EXPECT_EQ(pill.message(), reminder);
}

TEST_F(MessagePillPanelTest, onlyTheLastOfOverlappingClosesTakesThePillAway)
{
    // Timeline: the first close starts at 1 s and would end at 1.2 s; the reopen at 1.1 s is
    // closed again at 1.15 s and ends at 1.35 s. Nothing has fired at 1.25 s, and a single hidden
    // arrives at 1.35 s.
    pill.show(kTimeUp, kAnchor);
    queue.advance(1);
    pill.hide();
    queue.advance(0.1);
    pill.show(kTimeUp, kAnchor);
    queue.advance(0.05);
    pill.hide();
    // The first close's time is up; the second is still sliding.
    queue.advance(0.1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(pill.panel().isOrderedIn());
    queue.advance(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"hidden"}));
}

TEST_F(MessagePillPanelTest, keepsTheLastMessageAndContentAfterHiding)
{
    // A palette set before the show must still be in the content view's fields after the close.
    pill.setPalette(Palette::tinted(0xF7F7F9, 0x1C1C1E, 0x2E7D4F));
    pill.show(kTimeUp, kAnchor);
    pill.hide();
    queue.advance(1);
    EXPECT_EQ(pill.message(), kTimeUp);
    EXPECT_EQ(pill.contentView()->fields().message, kTimeUp);
    EXPECT_EQ(pill.contentView()->fields().palette, pill.palette());
}

TEST_F(MessagePillPanelTest, idealWidthFitsTheMessageOnOneLine)
{
    const PillMessage longer{QString(60, QLatin1Char('a')), {}};
    // With the harness's measurer each character is 7 points wide, so one line needs 60 × 7 = 420
    // plus 20.
    EXPECT_DOUBLE_EQ(MessagePillPanel::idealWidth(longer, measurer), 60 * 7 + 20);
    // At its ideal width the message fits on one line, so it is lower than when wrapped at 220.
    EXPECT_GT(heightAt(220, longer), heightAt(60 * 7 + 20, longer));
}

TEST_F(MessagePillPanelTest, nothingTicksOnceThePillHasOpenedTypedAndClosed)
{
    pill.show(kTimeUp, kAnchor);
    queue.advance(1);
    // Open and typed out: only the expiry waits.
    EXPECT_FALSE(driver.isTicking());
    EXPECT_FALSE(pill.contentView()->isRevealing());
    EXPECT_EQ(queue.pendingTimedCount(), 1);
    pill.hide();
    queue.advance(1);
    EXPECT_TRUE(atRest());
}

TEST_F(MessagePillPanelTest, neverTakesKeyboardFocus)
{
    pill.show(kTimeUp, kAnchor);
    EXPECT_FALSE(pill.panel().canBecomeKey());
    EXPECT_FALSE(pill.panel().makeKey());
    EXPECT_EQ(pill.panel().configuration(), PanelConfiguration::messagePill());
}

TEST_F(MessagePillPanelTest, typesTheMessageOutAsItOpensAndEveryShowStartsAgain)
{
    pill.show(kTimeUp, kAnchor);
    EXPECT_EQ(pill.contentView()->visibleText(), QString());
    // Four 28 ms steps show "your"; the extra millisecond puts the check just past the fourth
    // step.
    queue.advance(0.028 * 4 + 0.001);
    EXPECT_EQ(pill.contentView()->visibleText(), QStringLiteral("your"));
    queue.advance(1);
    EXPECT_EQ(pill.contentView()->visibleText(), kTimeUp.text);
    // A second show, even of the same message, clears the text and types it out again.
    pill.show(kTimeUp, kAnchor);
    EXPECT_EQ(pill.contentView()->visibleText(), QString());
}

TEST_F(MessagePillPanelTest, aNewDirectionOrPaletteReachesTheDrawingAtTheNextShow)
{
    pill.show(kTimeUp, kAnchor);
    queue.advance(1);
    const Palette light = Palette::tinted(0xF7F7F9, 0x1C1C1E, 0x2E7D4F);
    // Direction, palette and a move 50 points up all come while the pill stays open.
    pill.setOpensUp(true);
    pill.setPalette(light);
    pill.follow(kAnchor.offsetBy(0, -50));
    // The frame follows the new direction at once; the drawing waits.
    EXPECT_DOUBLE_EQ(pill.panel().frame().minY(), kAnchor.maxY() - 50);
    EXPECT_FALSE(pill.contentView()->fields().opensUp);
    // The content still has the black palette it was first shown with.
    EXPECT_EQ(pill.contentView()->fields().palette, Palette::black());
    pill.show(kTimeUp, kAnchor);
    EXPECT_TRUE(pill.contentView()->fields().opensUp);
    EXPECT_EQ(pill.contentView()->fields().palette, light);
}

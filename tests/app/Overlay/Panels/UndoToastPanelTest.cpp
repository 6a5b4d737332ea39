/*
 * Drives UndoToastPanel through the FloatingPanelTest harness, which supplies the manual queue,
 * screens, window system, measurer and pointer helpers. Time passes only through queue.advance, so
 * each test steps the clock across one boundary. The boundaries are the 0.15 s fade, the
 * six-second countdown, the 1.2 s confirmation after a click, and the pause while the pointer
 * rests on the toast. The panel's callbacks append readable lines to events, so a test checks both
 * what the toast does and the order it reports in. Snapshot tests render UndoToastView on its own
 * with a real text measurer.
 */
#include "app/Overlay/Panels/UndoToastPanel.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Panels/FloatingPanelHarness.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/UndoToastView.h"
#include "platform/Animation/Animation.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/Panel.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QPainter>

#include <string>
#include <vector>

using namespace brindo;

namespace {

// The character's compact frame under the notch of the 1512-point screen.
const Rect kAnchor(646, 918, 220, 32);
// This is kAnchor's midX: 646 + 220 / 2 = 756, half the 1512-point screen.
constexpr double kCentre = 756;

// Fixture wiring each callback of the toast to a line in events.
class UndoToastPanelTest : public test::FloatingPanelTest {
protected:
    UndoToastPanelTest()
    {
        // The "(undone)" suffix shows whether isConfirming is already true when onUndo runs. "undo
        // (undone)" therefore proves the toast switches to its confirmation before calling out.
        toast.onUndo = [this] { events.push_back(std::string("undo") + (toast.isConfirming() ? " (undone)" : "")); };
        toast.onExpire = [this] { events.push_back("expire"); };
        toast.onHoverChange = [this](bool inside) { events.push_back(inside ? "hover in" : "hover out"); };
    }

    // The size the view asks for in either state, from the fixture's measurer. Frame checks
    // compare against it.
    QSizeF size(bool confirming) const { return UndoToastView::fittingSize(confirming, measurer); }

    // Still up 5.9 s from now, gone at 6.
    void expectSixSecondsLeft()
    {
        // Splitting six seconds into 5.9 + 0.1 makes a countdown that is off by more than 0.1 s
        // fail one of the two checks.
        queue.advance(5.9);
        EXPECT_TRUE(toast.isShowing());
        queue.advance(0.1);
        EXPECT_FALSE(toast.isShowing());
    }

    // The pointer holds the toast while it rests there; leaving starts a full six seconds.
    void expectHeldByThePointer()
    {
        enter(toast.hostingView());
        // Twenty seconds is far past the countdown, so the toast still showing means the hover
        // suspended it.
        queue.advance(20);
        EXPECT_TRUE(toast.isShowing());
        leave(toast.hostingView());
        expectSixSecondsLeft();
    }

    UndoToastPanel toast{screens, context, windowSystem};
    std::vector<std::string> events;
};

} // namespace

TEST_F(UndoToastPanelTest, fadesInAndExpiresAfterSixSeconds)
{
    // Following the character while hidden builds no window; the first show does.
    toast.setPalette(palette(Colorway::mint, false));
    // Repositioning while hidden only records the anchor; it does not build the window.
    toast.reposition(kAnchor, kCentre);
    toast.hide();
    EXPECT_FALSE(toast.isBuilt());
    toast.show(kAnchor, kCentre);
    EXPECT_TRUE(toast.isBuilt());
    EXPECT_TRUE(toast.isShowing());
    EXPECT_TRUE(toast.panel().isOrderedIn());
    // show orders the window in at alpha 0 and fades to 1 over 0.15 s.
    EXPECT_DOUBLE_EQ(toast.panel().alpha(), 0);
    queue.advance(0.15);
    EXPECT_DOUBLE_EQ(toast.panel().alpha(), 1);
    queue.advance(5.8);
    EXPECT_TRUE(toast.isShowing());
    // 0.15 + 5.8 + 0.05 = 6.0 s, so the countdown runs from show and includes the fade-in.
    queue.advance(0.05);
    EXPECT_FALSE(toast.isShowing());
    EXPECT_EQ(events, (std::vector<std::string>{"expire"}));
    // Expiry ends isShowing and fires onExpire at once, but the window stays ordered in through
    // the 0.15 s fade-out.
    EXPECT_TRUE(toast.panel().isOrderedIn());
    queue.advance(0.15);
    EXPECT_FALSE(toast.panel().isOrderedIn());
    EXPECT_TRUE(atRest());
}

TEST_F(UndoToastPanelTest, aSecondChangeMovesTheShowingToastAndStartsAFreshCountdown)
{
    toast.show(kAnchor, kCentre);
    queue.advance(4);
    const Rect lower = kAnchor.offsetBy(0, -100);
    // After four seconds, a second show places the toast under an anchor 100 points lower.
    toast.show(lower, kCentre);
    // No second fade: it stays fully there.
    EXPECT_DOUBLE_EQ(toast.panel().alpha(), 1);
    EXPECT_EQ(toast.panel().frame(), toast.targetFrame());
    // The toast's maxY sits 6 points from the anchor's minY.
    EXPECT_DOUBLE_EQ(toast.panel().frame().maxY(), lower.minY() - 6);
    // The countdown restarts from the second show, so six seconds remain, not two.
    expectSixSecondsLeft();
}

TEST_F(UndoToastPanelTest, thePointerHoldsTheToastAndLeavingStartsAFullSixSeconds)
{
    toast.show(kAnchor, kCentre);
    queue.advance(1);
    expectHeldByThePointer();
    EXPECT_EQ(events, (std::vector<std::string>{"hover in", "hover out", "expire"}));
}

TEST_F(UndoToastPanelTest, hidingUnderThePointerReportsThePointerGoneOnce)
{
    toast.show(kAnchor, kCentre);
    // The pointer is still inside when hide runs.
    enter(toast.hostingView());
    toast.hide();
    // Hiding clears the hover at once and reports a single "hover out", though leave is never
    // called.
    EXPECT_FALSE(toast.isHovered());
    queue.advance(1);
    EXPECT_FALSE(toast.panel().isOrderedIn());
    EXPECT_EQ(events, (std::vector<std::string>{"hover in", "hover out"}));
}

TEST_F(UndoToastPanelTest, aClickUndoesOnceShowsUndoneAndHidesWithoutExpiring)
{
    toast.show(kAnchor, kCentre);
    queue.advance(1);
    click(&toast.contentView());
    // The second click lands on the confirmation and undoes nothing more.
    click(&toast.contentView());
    EXPECT_EQ(events, (std::vector<std::string>{"undo (undone)"}));
    EXPECT_TRUE(toast.isConfirming());
    EXPECT_EQ(toast.contentView().accessibleName(), QStringLiteral("undone"));
    // The wider confirmation is placed again, still centred.
    EXPECT_DOUBLE_EQ(toast.panel().frame().width, size(true).width());
    EXPECT_DOUBLE_EQ(toast.panel().frame().midX(), kCentre);
    // The confirmation lasts 1.2 s: still up at 1.1, gone at 1.2.
    queue.advance(1.1);
    EXPECT_TRUE(toast.isShowing());
    queue.advance(0.1);
    EXPECT_FALSE(toast.isShowing());
    // Ten more seconds bring no "expire": an undone toast ends without reporting expiry.
    queue.advance(10);
    EXPECT_EQ(events, (std::vector<std::string>{"undo (undone)"}));
    EXPECT_TRUE(atRest());
}

// Without a compositor the window is cut to the capsule: the wider
// confirmation goes out with a cut for its own width, never the old one.
TEST_F(UndoToastPanelTest, theWiderConfirmationGoesOutWithItsOwnCut)
{
    // Without compositing, each presented frame carries a shape cut to the capsule.
    windowSystem->compositing = false;
    toast.show(kAnchor, kCentre);
    queue.advance(1);
    // Clearing the record leaves only the frames the click produces.
    windowSystem->presented.clear();
    click(&toast.contentView());
    ASSERT_EQ(windowSystem->presented.size(), 1u) << "one new frame";
    const FakeWindowSystem::Presented& confirmed = windowSystem->presented.front();
    EXPECT_EQ(confirmed.picture.width(), qRound(size(true).width()));
    // expectCutFitsPicture is the harness's check that the shape matches the picture's size.
    expectCutFitsPicture(confirmed);
    EXPECT_EQ(toast.panel().shape(), confirmed.shape) << "the cut the window keeps";
}

TEST_F(UndoToastPanelTest, thePointerChangesNoTimingDuringTheConfirmation)
{
    toast.show(kAnchor, kCentre);
    click(&toast.contentView());
    enter(toast.hostingView());
    // Hovering during the confirmation does not pause it; it still ends at 1.2 s.
    queue.advance(1.2);
    EXPECT_FALSE(toast.isShowing());
}

TEST_F(UndoToastPanelTest, aNewChangeDuringAHoveredConfirmationKeepsItsToast)
{
    toast.show(kAnchor, kCentre);
    // The pointer enters before the click, so it is still resting there when the new change shows.
    enter(toast.hostingView());
    click(&toast.contentView());
    // A new show while confirming replaces the confirmation with a fresh offer.
    toast.show(kAnchor, kCentre);
    EXPECT_FALSE(toast.isConfirming());
    // The confirmation's 1.2 s belonged to the earlier change.
    queue.advance(10);
    // The hover now holds the new offer, so ten seconds pass without expiry.
    EXPECT_TRUE(toast.isShowing());
    leave(toast.hostingView());
    queue.advance(6);
    EXPECT_FALSE(toast.isShowing());
    EXPECT_EQ(events.back(), "expire");
}

TEST_F(UndoToastPanelTest, aNewChangeDuringAConfirmationCountsDownAgain)
{
    toast.show(kAnchor, kCentre);
    click(&toast.contentView());
    toast.show(kAnchor, kCentre);
    EXPECT_FALSE(toast.isConfirming());
    // With no hover, the new offer gets a full six-second countdown.
    expectSixSecondsLeft();
    EXPECT_EQ(events.back(), "expire");
}

TEST_F(UndoToastPanelTest, aClickOnAFadingToastUndoesNothing)
{
    toast.show(kAnchor, kCentre);
    toast.hide();
    // The toast is fading out after hide, and a click then neither undoes nor confirms.
    click(&toast.contentView());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(toast.isConfirming());
}

TEST_F(UndoToastPanelTest, aNewPaletteKeepsTheConfirmationAndAnEqualOneChangesNothing)
{
    toast.show(kAnchor, kCentre);
    click(&toast.contentView());
    const Palette mint = palette(Colorway::mint, false);
    // A new palette while confirming reaches the view without ending the confirmation.
    toast.setPalette(mint);
    EXPECT_TRUE(toast.isConfirming());
    EXPECT_EQ(toast.contentView().fields().palette, mint);
    // Setting the same palette again leaves the fields as they were.
    toast.setPalette(mint);
    EXPECT_EQ(toast.contentView().fields().palette, mint);
    // The confirmation still ends on time and its click still works once.
    click(&toast.contentView());
    EXPECT_EQ(events, (std::vector<std::string>{"undo (undone)"}));
    // The clock has not moved since the first click, so the confirmation still ends 1.2 s after
    // it.
    queue.advance(1.2);
    EXPECT_FALSE(toast.isShowing());
}

TEST_F(UndoToastPanelTest, placesItselfByColumnAndDirection)
{
    const QSizeF s = size(false);
    // The anchor runs from x 300 to 500 and y 500 to 532. The centre is passed as 420, not the
    // anchor's midX of 400, so a middle toast follows the given centre.
    const Rect anchor(300, 500, 200, 32);
    const struct {
        GhostSpotColumn column;
        bool opensUp;
        double x;
        double y;
    } cases[] = {
        {GhostSpotColumn::left, false, 300, 500 - 6 - s.height()},
        {GhostSpotColumn::middle, false, 420 - s.width() / 2, 500 - 6 - s.height()},
        {GhostSpotColumn::right, false, 500 - s.width(), 500 - 6 - s.height()},
        {GhostSpotColumn::middle, true, 420 - s.width() / 2, 532 + 6},
    };
    for (const auto& c : cases) {
        toast.setColumn(c.column);
        toast.setOpensUp(c.opensUp);
        toast.reposition(anchor, 420);
        EXPECT_EQ(toast.targetFrame(), Rect(c.x, c.y, s.width(), s.height()));
    }
}

TEST_F(UndoToastPanelTest, keepsEightPointsInsideTheVisibleFrame)
{
    const Screen screen = FakeScreens::notchedScreen();
    const QSizeF s = size(false);
    toast.setColumn(GhostSpotColumn::left);
    // A left-column anchor 40 points off the visible frame would place the toast there; the clamp
    // moves it to 8 points inside.
    toast.reposition(Rect(screen.visibleFrame.minX() - 40, 400, 120, 32), 0);
    EXPECT_DOUBLE_EQ(toast.targetFrame().minX(), screen.visibleFrame.minX() + 8);
    toast.setColumn(GhostSpotColumn::right);
    // Here the anchor's right edge is maxX + 40; the right column clamps the toast's maxX to maxX
    // − 8.
    toast.reposition(Rect(screen.visibleFrame.maxX() - 80, 400, 120, 32), 0);
    EXPECT_DOUBLE_EQ(toast.targetFrame().maxX(), screen.visibleFrame.maxX() - 8);
    // Off every screen the main screen's frame still holds it.
    toast.reposition(Rect(5000, 400, 120, 32), 0);
    EXPECT_DOUBLE_EQ(toast.targetFrame().maxX(), screen.visibleFrame.maxX() - 8);
    // Without any screen nothing clamps.
    screens.setScreens({});
    EXPECT_DOUBLE_EQ(toast.targetFrame().maxX(), 5120);
    EXPECT_DOUBLE_EQ(toast.targetFrame().width, s.width());
}

TEST_F(UndoToastPanelTest, repositionMovesOnlyAShowingToastAndJumpsWithReducedMotion)
{
    const Rect lower = kAnchor.offsetBy(0, -100);
    // On a hidden toast, the animated 0.25 s reposition only stores the anchor: nothing is ordered
    // in and nothing animates.
    toast.reposition(lower, kCentre, true, 0.25);
    EXPECT_EQ(toast.anchor(), lower);
    EXPECT_FALSE(toast.panel().isOrderedIn());
    EXPECT_TRUE(atRest());

    toast.show(kAnchor, kCentre);
    toast.reposition(lower, kCentre, true, 0.25);
    // Halfway through the move, the frame is still above its lower target.
    queue.advance(0.125);
    EXPECT_GT(toast.panel().frame().minY(), toast.targetFrame().minY());
    queue.advance(0.125);
    EXPECT_EQ(toast.panel().frame(), toast.targetFrame());

    ReduceMotion::setOverride(true);
    // With reduced motion, the same animated request jumps straight to the target frame.
    toast.reposition(kAnchor, kCentre, true, 0.25);
    EXPECT_EQ(toast.panel().frame(), toast.targetFrame());
}

TEST_F(UndoToastPanelTest, fadesRunWithReducedMotion)
{
    ReduceMotion::setOverride(true);
    toast.show(kAnchor, kCentre);
    // Reduced motion still fades: halfway through the 0.15 s fade, alpha is strictly between 0 and
    // 1.
    queue.advance(0.075);
    EXPECT_GT(toast.panel().alpha(), 0);
    EXPECT_LT(toast.panel().alpha(), 1);
}

TEST_F(UndoToastPanelTest, fadesInAlongTheDefaultCurve)
{
    // Four display frames in.
    const double elapsed = 4 * AnimationDriver::kFrameInterval;
    toast.show(kAnchor, kCentre);
    // The extra microsecond makes the fourth frame's tick land inside the advance.
    queue.advance(elapsed + 1e-6);
    // Alpha tracks the default curve at elapsed / kFadeDuration, within 0.01.
    EXPECT_NEAR(toast.panel().alpha(), Animation::kDefaultCurve.valueAt(elapsed / UndoToastPanel::kFadeDuration), 0.01);
}

TEST_F(UndoToastPanelTest, aShowDuringTheFadeOutBringsTheToastBack)
{
    toast.show(kAnchor, kCentre);
    queue.advance(1);
    toast.hide();
    // A show 0.1 s into the fade-out turns it back into a fade-in, and the window stays ordered
    // in.
    queue.advance(0.1);
    toast.show(kAnchor, kCentre);
    queue.advance(0.3);
    EXPECT_TRUE(toast.panel().isOrderedIn());
    EXPECT_DOUBLE_EQ(toast.panel().alpha(), 1);
}

TEST_F(UndoToastPanelTest, neverTakesKeyboardFocus)
{
    toast.show(kAnchor, kCentre);
    // makeKey is refused, and the configuration matches the undoToast preset.
    EXPECT_FALSE(toast.panel().makeKey());
    EXPECT_EQ(toast.panel().configuration(), PanelConfiguration::undoToast());
}

TEST_F(UndoToastPanelTest, rendersUndoAndUndone)
{
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    for (const auto& [name, scheme] : {std::pair{"black", Palette::black()}, std::pair{"mint", palette(Colorway::mint, false)}}) {
        for (const bool confirming : {false, true}) {
            for (const bool hovered : {false, true}) {
                // The confirmation has no hover look, so that combination is skipped.
                if (confirming && hovered) {
                    continue;
                }
                UndoToastView view(realContext);
                view.setFields({confirming, scheme, [] {}, std::nullopt});
                view.resize(UndoToastView::fittingSize(confirming, real).toSize());
                view.show();
                if (hovered) {
                    enter(view);
                }
                const QImage toastImage = test::render(view, 2);
                // The canvas is the view plus 24 points at 2x, which leaves a 12-point grey margin
                // on every side for the snapshot.
                QImage image((view.size() + QSize(24, 24)) * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(QColor(0x8E, 0x93, 0x9C));
                QPainter(&image).drawImage(QPointF(12, 12), toastImage);
                test::saveSnapshot(image, QStringLiteral("toast-%1-%2%3")
                                              .arg(confirming ? "undone" : "undo", name, hovered ? "-hover" : ""));
                // The capsule's ends are clear: it is round, not a box.
                EXPECT_EQ(test::render(view).pixelColor(0, 0).alpha(), 0);
                // Under the pointer the "undo" capsule lightens; otherwise it is the fill.
                const QRgb top = test::render(view).pixelColor(view.width() / 2, 2).rgb();
                if (hovered) {
                    EXPECT_NE(top, scheme.fill.rgb());
                } else {
                    EXPECT_EQ(top, scheme.fill.rgb());
                }
            }
        }
    }
}

TEST_F(UndoToastPanelTest, aFailureTakesThePlaceOfTheOfferForAsLongAndOffersNothingToClick)
{
    const QString why = QStringLiteral("i couldn't delete it: the disk is full");
    toast.show(kAnchor, kCentre);
    queue.advance(4);
    // Four seconds in, the failure replaces the offer under the same anchor.
    toast.showFailure(why, kAnchor, kCentre);
    EXPECT_TRUE(toast.isShowing());
    EXPECT_EQ(toast.failure(), why);
    EXPECT_FALSE(toast.isConfirming());
    // The failure's words become the accessible name, in place of "undo".
    EXPECT_EQ(toast.contentView().accessibleName(), why);
    // Sized to its words, still centred under the character.
    EXPECT_DOUBLE_EQ(toast.panel().frame().width, UndoToastView::fittingSize(why, measurer).width());
    EXPECT_DOUBLE_EQ(toast.panel().frame().midX(), kCentre);

    // A failure has nothing to undo, so clicking fires no callback.
    click(&toast.contentView());
    EXPECT_TRUE(events.empty()) << "nothing to undo";
    // The pointer holds it as it holds an offer; then the full six seconds.
    expectHeldByThePointer();
    // The offer it replaced ended with it.
    EXPECT_EQ(events, (std::vector<std::string>{"hover in", "hover out", "expire"}));

    // The next change's offer is a plain "undo" again.
    toast.show(kAnchor, kCentre);
    // The next show clears the failure and restores the plain offer.
    EXPECT_EQ(toast.failure(), std::nullopt);
    EXPECT_EQ(toast.contentView().accessibleName(), QStringLiteral("undo"));
}

TEST_F(UndoToastPanelTest, anUndoThatCannotBeSavedSaysSoInsteadOfUndone)
{
    const QString why = QStringLiteral("i couldn't undo that: the disk is full");
    // onUndo itself reports a failure, so the failure replaces the confirmation the click started.
    toast.onUndo = [&] {
        events.push_back("undo");
        toast.showFailure(why, kAnchor, kCentre);
    };
    toast.show(kAnchor, kCentre);
    click(&toast.contentView());
    EXPECT_EQ(toast.failure(), why);
    EXPECT_FALSE(toast.isConfirming());
    // Not the confirmation's 1.2 s: the failure's own six.
    expectSixSecondsLeft();
    EXPECT_EQ(events, (std::vector<std::string>{"undo", "expire"}));
}

TEST_F(UndoToastPanelTest, rendersAFailure)
{
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    const QString why = QStringLiteral("i couldn't mark it done: the disk is full");
    for (const auto& [name, scheme] : {std::pair{"black", Palette::black()}, std::pair{"mint", palette(Colorway::mint, false)}}) {
        UndoToastView view(realContext);
        view.setFields({false, scheme, [] {}, why});
        view.resize(UndoToastView::fittingSize(why, real).toSize());
        view.show();
        // The view is hovered, yet the check below expects the plain fill: a failure has no hover
        // look.
        enter(view);
        const QImage toastImage = test::render(view, 2);
        QImage image((view.size() + QSize(24, 24)) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0x8E, 0x93, 0x9C));
        QPainter(&image).drawImage(QPointF(12, 12), toastImage);
        test::saveSnapshot(image, QStringLiteral("toast-failure-%1").arg(name));
        // Wide enough for the words, and nothing lightens under the pointer.
        EXPECT_GT(view.width(), UndoToastView::fittingSize(false, real).width() * 3);
        EXPECT_EQ(test::render(view).pixelColor(view.width() / 2, 2).rgb(), scheme.fill.rgb());
        // The label laid out for the failure text must end within the right padding, with one
        // point of rounding allowed.
        const UndoToastView::Layout parts = UndoToastView::layout(why, QSizeF(view.size()), real);
        EXPECT_LE(parts.label.right(), view.width() - UndoToastView::kHorizontalPadding + 1);
    }
}

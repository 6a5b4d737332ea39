/*
 * Tests of how the overlay controller lays out its panel: the frames it computes for each
 * placement, the add field, an attached message and a drag, and how the panel, the model and the
 * application's frame callback stay in step. Each test builds a controller through the harness
 * over a store, fake screens and a manually run queue. `relayout` computes frames, `queue.runTurn`
 * runs the second, animated pass, and `settle` or `runUntilIdle` finish glides and callbacks.
 * Coordinates are y-up, with a 1920-wide screen whose top edge is at 1080. Panel-space rectangles
 * are y-down from the window's top-left corner.
 */
#include "app/Overlay/Controller/ControllerHarness.h"

#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace brindo;
using namespace brindo::test;

namespace {

// The harness fixture plus one shared check, run after a layout has come to rest, that every view
// of the layout describes the same rectangles.
class NotchControllerLayout : public ControllerHarness {
protected:
    // The controller's frames, the panel and the model agree: the model's
    // rectangles are the frames seen from the panel, and the application was
    // last told the panel's frame.
    void expectAgreement(const std::string& label)
    {
        SCOPED_TRACE(label);
        const NotchController& c = *controller;
        // The window is the union of the row's frame and the field's frame. For example, a compact
        // Rect(8, 1022, 380, 25) united with an input Rect(8, 986, 380, 36) gives Rect(8, 986,
        // 380, 61).
        Rect window = c.windowIsExpanded() ? c.expandedFrame() : c.compactFrame();
        if (c.inputFrame()) {
            window = window.united(*c.inputFrame());
        }
        EXPECT_EQ(c.panel().targetFrame(), window);
        // An ASSERT inside a helper returns only from the helper, so the model checks below are
        // skipped when no frame was ever reported.
        ASSERT_FALSE(visibleFrames.empty());
        EXPECT_EQ(visibleFrames.back(), window);
        const NotchModel& m = c.model();
        EXPECT_EQ(m.compactRect.peek(), toPanelSpace(c.compactFrame(), window));
        EXPECT_EQ(m.expandedRect.peek(), toPanelSpace(c.expandedFrame(), window));
        EXPECT_EQ(m.inputRect.peek(),
            c.inputFrame() ? std::optional(toPanelSpace(*c.inputFrame(), window)) : std::nullopt);
        // The geometry's width follows the compact row even while the list is expanded.
        EXPECT_EQ(m.geometry.peek().width(), c.compactFrame().w());
    }
};

} // namespace

// A controller built over a store with one task shows that task collapsed, centred on the
// 1920-wide desktop screen.
TEST_F(NotchControllerLayout, constructionShowsTheStoresDayAtTheTopCentre)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    EXPECT_TRUE(c.panel().isOrderedIn());
    // The expected width is the text wing measured with the harness's measurer plus 32.
    const double wing = GhostView::textWingWidth(GhostContent::task(QStringLiteral("write intro")), measurer);
    const double width = wing + 32;
    // With y pointing up, y 1055 plus height 25 puts the row's top on the screen's top edge at
    // 1080.
    EXPECT_EQ(c.compactFrame(), Rect(960 - width / 2, 1055, width, 25));
    EXPECT_EQ(c.panel().targetFrame(), c.compactFrame());
    EXPECT_EQ(c.model().content.peek(), GhostContent::task(QStringLiteral("write intro")));
    EXPECT_EQ(c.model().faceState.peek(), FaceState::focused);
    EXPECT_EQ(c.model().state.peek(), store->state());
    EXPECT_EQ(c.notchCenterX(), 960);
    // The frame callback is assigned only after `make` has built the controller, so construction
    // records nothing.
    EXPECT_TRUE(visibleFrames.empty()) << "no callback is installed while it is built";
}

// Explicit frames for the forms the application meets.
TEST_F(NotchControllerLayout, framesByPlacementInputMessageAndDrag)
{
    // Each case sets the inputs of one form and states the frames and model flags it must produce.
    // Every notchCenterX is the compact frame's midX, e.g. 8 + 380 / 2 = 198 for the top-left pill
    // with the add field.
    struct Case {
        const char* name;
        GhostPlacement chosen;
        bool inputOpen = false;
        bool messageAttached = false;
        double messageWidth = 0;
        std::optional<Point> drag;
        Rect compact;
        std::optional<Rect> input;
        Rect window;
        bool isPill = false;
        bool opensUp = false;
        bool flatBottom = false;
        double notchCenterX = 0;
    };
    // The empty row centred at the top of the notchless desktop screen, the form with every input
    // off.
    const Rect notch(960 - kEmptyWidth / 2, 1055, kEmptyWidth, 25);
    const std::vector<Case> cases = {
        {"in the notch", GhostPlacement(), false, false, 0, {}, notch, {}, notch, false, false, false, 960},
        {"without a hardware notch the add field widens the top centre to 380", GhostPlacement(), true, false, 0, {},
            Rect(770, 1055, 380, 25), Rect(770, 1019, 380, 36), Rect(770, 1019, 380, 61), false, false, true, 960},
        {"without a hardware notch a message widens the top centre to its width", GhostPlacement(), false, true, 300,
            {}, Rect(810, 1055, 300, 25), {}, Rect(810, 1055, 300, 25), false, false, true, 960},
        {"top left: a pill 8 inside the usable area", GhostPlacement::spot(GhostSpot::topLeft), false, false, 0, {},
            Rect(8, 1022, kEmptyWidth, 25), {}, Rect(8, 1022, kEmptyWidth, 25), true, false, false, 8 + 61},
        {"top left with the add field: 380 wide, field below", GhostPlacement::spot(GhostSpot::topLeft), true, false,
            0, {}, Rect(8, 1022, 380, 25), Rect(8, 986, 380, 36), Rect(8, 986, 380, 61), true, false, true, 198},
        {"a message 300 wide widens the pill to 300", GhostPlacement::spot(GhostSpot::topLeft), false, true, 300, {},
            Rect(8, 1022, 300, 25), {}, Rect(8, 1022, 300, 25), true, false, true, 158},
        {"a message 500 wide widens it to 380", GhostPlacement::spot(GhostSpot::topLeft), false, true, 500, {},
            Rect(8, 1022, 380, 25), {}, Rect(8, 1022, 380, 25), true, false, true, 198},
        {"bottom middle opens the field upwards", GhostPlacement::spot(GhostSpot::bottomMiddle), true, false, 0, {},
            Rect(770, 8, 380, 25), Rect(770, 33, 380, 36), Rect(770, 8, 380, 61), true, true, true, 960},
        {"a drag out of the notch is a pill at the drag origin", GhostPlacement(), false, false, 0, Point{500, 1200},
            Rect(500, 1200, kEmptyWidth, 25), {}, Rect(500, 1200, kEmptyWidth, 25), true, false, false, 561},
        {"during a drag nothing opens upwards", GhostPlacement::spot(GhostSpot::bottomMiddle), true, false, 0,
            Point{500, 300}, Rect(500, 300, 380, 25), Rect(500, 264, 380, 36), Rect(500, 264, 380, 61), true, false,
            true, 690},
    };
    // One controller serves all cases, so each case must leave it at rest for the next one.
    make();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NotchController& c = *controller;
        c.chosen = k.chosen;
        c.isInputOpen = k.inputOpen;
        c.messageWidth = k.messageWidth;
        // The drag origin has no public setter; the test access sets it, and a drag overrides the
        // chosen placement's frame.
        NotchControllerTestAccess::setDrag(c, k.drag);
        c.setMessageAttached(k.messageAttached);
        // A plain pass with no animation, so the frames and the model can be checked straight
        // away.
        c.relayout();
        EXPECT_EQ(c.compactFrame(), k.compact);
        EXPECT_EQ(c.inputFrame(), k.input);
        EXPECT_EQ(c.panel().targetFrame(), k.window);
        EXPECT_EQ(c.model().isPill.peek(), k.isPill);
        EXPECT_EQ(c.model().opensUp.peek(), k.opensUp);
        EXPECT_EQ(c.model().flatBottom.peek(), k.flatBottom);
        // The desktop screen has no hardware notch, so every form reports a notch width of 0.
        EXPECT_EQ(c.model().geometry.peek().notchWidth, 0);
        // The store is empty here, so text is hidden exactly when the add field is open.
        EXPECT_EQ(c.model().hidesText.peek(), k.inputOpen) << "the day is empty";
        EXPECT_EQ(c.notchCenterX(), k.notchCenterX);
        expectAgreement(k.name);
        // The message is detached and the queue settled so that the next case starts with no
        // message and no pending work.
        c.setMessageAttached(false);
        settle();
    }
}

// The open list must be 380 wide, reach at most 0.4 × 1055 = 422 high, and keep the collapsed
// row's top edge, both in the notch and in the right column.
TEST_F(NotchControllerLayout, expandedFrameCoversTheCompactRowAndSharesItsOpenEdge)
{
    store->add(QStringLiteral("write intro"), false);
    store->add(QStringLiteral("reply to emails"), false);
    NotchController& c = make();
    openList();
    ASSERT_TRUE(c.windowIsExpanded());
    ASSERT_TRUE(c.model().isExpanded.peek());
    const Rect e = c.expandedFrame();
    EXPECT_EQ(e.minX(), 960 - 190) << "380 wide, centred on the screen";
    EXPECT_EQ(e.w(), 380);
    // y is up, so equal maxY means the list hangs down from the row's top edge and grows
    // downwards.
    EXPECT_EQ(e.maxY(), c.compactFrame().maxY());
    EXPECT_GT(e.h(), c.compactFrame().h());
    EXPECT_LE(e.h(), 0.4 * 1055);
    expectAgreement("expanded in the notch");

    // Covering the notch moves the character to the top-right spot, and the move folds the open
    // list.
    c.setNotchTaken(true);
    settle();
    EXPECT_FALSE(c.windowIsExpanded()) << "a move folds the list";
    // The top-right pill keeps the same 8 inset as the top-left one: 1920 - 8 = 1912.
    EXPECT_EQ(c.compactFrame().maxX(), 1920 - 8) << "shown at the top-right spot";
    openList();
    EXPECT_EQ(c.expandedFrame().maxX(), c.compactFrame().maxX()) << "the right column aligns right edges";
    expectAgreement("expanded at the top right");
}

// Every combination settles with the frames, the panel and the model in agreement.
TEST_F(NotchControllerLayout, everyFormSettlesInAgreement)
{
    // Four placements, one of them free at 80 % across and 30 % up, times four on/off flags make
    // 64 forms, each laid out animated and then settled.
    const std::vector<GhostPlacement> placements = {GhostPlacement(), GhostPlacement::spot(GhostSpot::topLeft),
        GhostPlacement::spot(GhostSpot::bottomMiddle), GhostPlacement::free(0.8, 0.3)};
    store->add(QStringLiteral("write intro 25m"), false);
    make();
    NotchController& c = *controller;
    for (const GhostPlacement& placement : placements) {
        for (const bool expanded : {false, true}) {
            for (const bool input : {false, true}) {
                for (const bool message : {false, true}) {
                    for (const bool drag : {false, true}) {
                        std::ostringstream label;
                        label << placement.saved().toStdString() << (expanded ? " expanded" : " collapsed")
                              << (input ? " input" : "") << (message ? " message" : "") << (drag ? " drag" : "");
                        c.chosen = placement;
                        c.isInputOpen = input;
                        // The message width is fixed at 260 so that a pill with only a message
                        // must reach at least that width.
                        c.messageWidth = 260;
                        NotchControllerTestAccess::setDrag(c, drag ? std::optional(Point{400, 700}) : std::nullopt);
                        // The expanded flag is forced through the test access; opening the list
                        // through the UI would also change the store's view.
                        NotchControllerTestAccess::setWindowExpanded(c, expanded);
                        c.setMessageAttached(message);
                        c.relayout(true);
                        settle();
                        expectAgreement(label.str());
                        // A pill is anything outside the notch, and also a notch placement while
                        // it is dragged.
                        const bool pill = !placement.isNotch() || drag;
                        EXPECT_EQ(c.model().isPill.peek(), pill) << label.str();
                        EXPECT_EQ(c.model().flatBottom.peek(), input || message) << label.str();
                        // A drag cancels opening upwards even for a bottom placement.
                        EXPECT_EQ(c.model().opensUp.peek(), !drag && placement.opensUp()) << label.str();
                        if (pill && (input || message)) {
                            // A pill widens to 380 for the add field and to at least the message
                            // width for a message alone; the notch form is exempt.
                            EXPECT_GE(c.compactFrame().w(), input ? 380 : 260) << label.str();
                        }
                    }
                }
            }
        }
    }
}

// Whether relayout(true) glides is read from the callback: an animated pass reports its frame only
// after its second pass, while an immediate one reports it at once.
TEST_F(NotchControllerLayout, animatedOnlyWhenCollapsedSomethingMovedAndMotionIsNotReduced)
{
    struct Case {
        const char* name;
        bool openInput;
        bool expanded;
        bool reduceMotion;
        bool animated;
    };
    const Case cases[] = {
        {"opening the add field glides", true, false, false, true},
        {"nothing changed: immediate", false, false, false, false},
        {"expanded: immediate", true, true, false, false},
        {"reduce motion: immediate", true, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh controller per case keeps a glide or a forced expanded state from leaking into
        // the next case.
        make();
        NotchController& c = *controller;
        // The first plain pass moves to the top-left pill, and the second applies the forced
        // expanded state, so the animated pass below changes only the add field.
        c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
        c.relayout();
        NotchControllerTestAccess::setWindowExpanded(c, k.expanded);
        c.relayout();
        // The reduce-motion override is global state, so it is cleared again before the controller
        // is dropped.
        ReduceMotion::setOverride(k.reduceMotion);
        visibleFrames.clear();
        c.isInputOpen = k.openInput;
        c.relayout(true);
        EXPECT_EQ(visibleFrames.empty(), k.animated) << "the animated form calls back only after its second pass";
        settle();
        expectAgreement(k.name);
        // Each case, including the one where nothing changed, ends with exactly one report of the
        // frame.
        EXPECT_EQ(visibleFrames.size(), 1u);
        ReduceMotion::setOverride(false);
        controller.reset();
    }
}

// Follows one glide pass by pass. The first pass covers both the old row and the new field at
// once. The next turn moves the model to the final rectangles. The callback and the completion run
// only once the glide duration has passed.
TEST_F(NotchControllerLayout, openingTheAddFieldGrowsTheFieldFromASliverThenSettles)
{
    NotchController& c = make();
    c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
    c.relayout();
    const Rect oldCompact = c.compactFrame();
    // The empty row at the top-left spot: 8 in from the left, 1022 + 25 = 1047, which is 8 below
    // the usable top at 1055.
    ASSERT_EQ(oldCompact, Rect(8, 1022, kEmptyWidth, 25));
    int completions = 0;
    visibleFrames.clear();

    c.isInputOpen = true;
    c.relayout(true, [&] { ++completions; });
    // The window covers the old row and the new row with its field at once.
    const Rect cover(8, 986, 380, 61);
    EXPECT_EQ(c.panel().targetFrame(), cover);
    // In panel space the row's top sits at 986 + 61 - 1047 = 0, so the row keeps its old width at
    // the panel's top.
    EXPECT_EQ(c.model().compactRect.peek(), toPanelSpace(oldCompact, cover)) << "the row stays where it was";
    // A zero-height rectangle at panel y 25 is the row's lower edge, from which the field grows.
    EXPECT_EQ(c.model().inputRect.peek(), std::optional(PanelRect(0, 25, kEmptyWidth, 0)))
        << "the field starts as a sliver on the row's bottom edge";
    EXPECT_TRUE(c.model().flatBottom.peek());
    EXPECT_EQ(c.model().geometry.peek().width(), kEmptyWidth) << "the geometry changes inside the glide";

    // The second pass writes the final field and geometry widths; the frame callback still waits
    // for the glide.
    queue.runTurn();
    EXPECT_EQ(c.model().inputRect.peek(), std::optional(PanelRect(0, 25, 380, 36)));
    EXPECT_EQ(c.model().geometry.peek().width(), 380);
    EXPECT_TRUE(visibleFrames.empty());
    EXPECT_EQ(completions, 0);

    // Only after the glide's full duration do the completion and the single frame report run.
    queue.advance(NotchController::kLayoutGlideDuration);
    queue.runUntilIdle();
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(visibleFrames.size(), 1u);
    EXPECT_EQ(visibleFrames.back(), cover);
    expectAgreement("after the second pass");
}

// With a bottom placement the field opens upwards, so closing shrinks it back onto the row's upper
// edge. The flat bottom stays until the glide ends.
TEST_F(NotchControllerLayout, closingTheAddFieldShrinksItToASliverThenDropsTheFlatBottom)
{
    NotchController& c = make();
    c.chosen = GhostPlacement::spot(GhostSpot::bottomMiddle);
    c.isInputOpen = true;
    c.relayout();
    c.isInputOpen = false;
    c.relayout(true);
    EXPECT_TRUE(c.model().flatBottom.peek()) << "kept while the field shrinks";
    queue.runTurn();
    const Rect cover = c.panel().targetFrame();
    // The row's maxY is its upper edge in y-up coordinates, and a zero height makes the rectangle
    // a sliver.
    const Rect sliver(c.compactFrame().minX(), c.compactFrame().maxY(), c.compactFrame().w(), 0);
    EXPECT_EQ(c.model().inputRect.peek(), std::optional(toPanelSpace(sliver, cover)))
        << "the field closes onto the row's top edge, towards which it opens";
    settle();
    EXPECT_FALSE(c.model().flatBottom.peek());
    EXPECT_EQ(c.model().inputRect.peek(), std::nullopt);
    expectAgreement("closed");
}

// A second, plain pass before the animated one's turn changes the window under it. The glide's
// rectangles must then be converted against that final window, not the cover computed by the first
// pass.
TEST_F(NotchControllerLayout, aPassInBetweenKeepsTheGlideInTheWindowsCurrentCoordinates)
{
    NotchController& c = make();
    c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
    c.relayout();
    c.isInputOpen = true;
    c.relayout(true);
    // Another pass lands before the glide starts: the window is the final one now.
    c.relayout();
    const Rect window = c.panel().targetFrame();
    queue.runTurn();
    EXPECT_EQ(c.model().compactRect.peek(), toPanelSpace(c.compactFrame(), window));
    EXPECT_EQ(c.model().inputRect.peek(), std::optional(toPanelSpace(*c.inputFrame(), window)));
    settle();
    expectAgreement("settled");
}

// For a caller about to hold the main thread: a layout on its way, its glide
// not begun or halfway, comes to rest at once, drawn at its end, and calls
// nothing back then; its last pass still comes and calls back once the main
// thread is free. An add field that does not show hides no words of the
// empty day's row meanwhile; one that shows keeps them hidden for its own.
TEST_F(NotchControllerLayout, settledALayoutOnItsWayStandsAtItsEndAndCallsBackOnlyLater)
{
    // Each case stops the animated pass at a different point, then asks the controller to come to
    // rest at once.
    struct Case {
        const char* name;
        // Main-loop time between the pass and the settling.
        double after;
        bool inputShows;
    };
    const Case cases[] = {
        {"its glide not begun, the field unseen", 0, false},
        {"halfway, the field unseen", NotchController::kLayoutGlideDuration / 2, false},
        {"halfway, the field showing", NotchController::kLayoutGlideDuration / 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NotchController& c = make();
        c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
        c.relayout();
        int completions = 0;
        c.isInputOpen = true;
        c.relayout(true, [&] { ++completions; });
        // An `after` of 0 leaves the second pass unrun, so the glide has not begun.
        if (k.after > 0) {
            queue.advance(k.after);
        }
        // While the field is on its way, the empty row's text is hidden.
        ASSERT_TRUE(c.model().hidesText.peek());
        visibleFrames.clear();

        // The argument says whether the field shows at rest. It decides `hidesText` only until the
        // next pass, as checked below.
        c.settle(k.inputShows);
        const Rect window = c.compactFrame().united(*c.inputFrame());
        EXPECT_EQ(c.panel().targetFrame(), window);
        EXPECT_EQ(c.model().compactRect.peek(), toPanelSpace(c.compactFrame(), window));
        EXPECT_EQ(c.model().inputRect.peek(), std::optional(toPanelSpace(*c.inputFrame(), window)));
        // The root view must already present the background that the model at its end state
        // describes, not an intermediate frame of the glide.
        EXPECT_EQ(c.rootView().presentedBackground(), NotchRootView::background(c.model())) << "drawn at its end";
        EXPECT_EQ(c.model().hidesText.peek(), k.inputShows);
        EXPECT_TRUE(visibleFrames.empty());
        EXPECT_EQ(completions, 0);

        // The pass still owed after settling runs once the queue is free: it reports the frame and
        // runs the completion exactly once.
        queue.advance(NotchController::kLayoutGlideDuration);
        queue.runUntilIdle();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(visibleFrames.empty());
        EXPECT_TRUE(c.model().hidesText.peek()) << "the field's own words from the next pass on";
        expectAgreement("after the last pass");
    }
}

// Settled with nothing on its way, the layout is left alone.
TEST_F(NotchControllerLayout, settledALayoutAtRestChangesNothing)
{
    // Settling with no pass pending leaves the frame untouched, reports nothing, and does not
    // clear an already hidden text.
    NotchController& c = make();
    c.isInputOpen = true;
    c.relayout();
    visibleFrames.clear();
    const Rect before = c.panel().targetFrame();
    c.settle(true);
    EXPECT_EQ(c.panel().targetFrame(), before);
    EXPECT_TRUE(c.model().hidesText.peek());
    EXPECT_TRUE(visibleFrames.empty());
}

// Two conditions make relayout stop early, and in both only the completion runs: a move in
// progress and an empty screen list. Neither one changes the frame, computes an input frame or
// reports a frame.
TEST_F(NotchControllerLayout, earlyReturnsOnlyRunTheCompletion)
{
    NotchController& c = make();
    const Rect before = c.panel().targetFrame();
    int completions = 0;

    NotchControllerTestAccess::setMoving(c, true);
    c.isInputOpen = true;
    c.relayout(false, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(c.panel().targetFrame(), before);
    EXPECT_EQ(c.inputFrame(), std::nullopt);
    NotchControllerTestAccess::setMoving(c, false);

    // With no screens, even an animated pass with a completion returns at once.
    screens.setScreens({});
    c.relayout(true, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(c.panel().targetFrame(), before);
    EXPECT_TRUE(visibleFrames.empty());
}

// With no screens at construction, the panel is still ordered in but has an empty frame until a
// screen change triggers a layout.
TEST_F(NotchControllerLayout, withoutAnyScreenTheFirstPassChangesNothing)
{
    screens.setScreens({});
    NotchController& c = make();
    EXPECT_EQ(c.panel().targetFrame(), Rect());
    EXPECT_TRUE(c.panel().isOrderedIn());
    screens.setScreens({desktopScreen()});
    EXPECT_EQ(c.compactFrame(), Rect(960 - kEmptyWidth / 2, 1055, kEmptyWidth, 25)) << "the screen change lays out";
}

TEST_F(NotchControllerLayout, aScreenChangeMovesToTheNotchedScreenAtOnce)
{
    // The notched screen is shifted by 1920 along with all four of its areas, so that its notch
    // and side areas stay in the same place relative to its frame.
    NotchController& c = make();
    // A notched display right of the plain one, which stays the primary.
    Screen notched = FakeScreens::notchedScreen();
    notched.frame = notched.frame.offsetBy(1920, 0);
    notched.visibleFrame = notched.visibleFrame.offsetBy(1920, 0);
    notched.auxiliaryTopLeftArea = notched.auxiliaryTopLeftArea->offsetBy(1920, 0);
    notched.auxiliaryTopRightArea = notched.auxiliaryTopRightArea->offsetBy(1920, 0);
    // Setting the screens triggers a layout without a relayout call, and the notched screen wins
    // over the primary one.
    screens.setScreens({desktopScreen(), notched});
    const double notchWidth = c.model().geometry.peek().notchWidth;
    EXPECT_GT(notchWidth, 0);
    // The row straddles the notch: a wing of kEmptyWing on each side of a gap notchWidth wide,
    // centred on the notched screen's midX.
    EXPECT_EQ(c.compactFrame().minX(), notched.frame.midX() - notchWidth / 2 - kEmptyWing)
        << "the gap sits on the notched screen's middle";
    EXPECT_EQ(c.compactFrame().maxY(), notched.frame.maxY());
    ASSERT_FALSE(visibleFrames.empty());
    EXPECT_EQ(visibleFrames.back(), c.compactFrame());
}

// A hardware notch fixes the row's shape. The add field takes the notch shape's width, and even a
// 900-wide message leaves the row unchanged.
TEST_F(NotchControllerLayout, aHardwareNotchKeepsItsWidthForTheAddFieldAndAMessage)
{
    screens.setScreens({FakeScreens::notchedScreen()});
    NotchController& c = make();
    const Rect notch = c.compactFrame();
    ASSERT_GT(c.model().geometry.peek().notchWidth, 0);

    c.isInputOpen = true;
    c.relayout(false);
    EXPECT_EQ(c.compactFrame(), notch);
    ASSERT_TRUE(c.inputFrame());
    EXPECT_EQ(c.inputFrame()->width, notch.width) << "the field takes the notch shape's width";

    c.isInputOpen = false;
    c.messageWidth = 900;
    c.setMessageAttached(true);
    settle();
    EXPECT_EQ(c.compactFrame(), notch) << "a message does not widen the notch shape";
}

// Store changes lay out on the next queue turn, and two changes in one turn share a single pass.
TEST_F(NotchControllerLayout, storeChangesLayOutOneTurnLaterOncePerTurn)
{
    NotchController& c = make();
    store->add(QStringLiteral("first"), false);
    store->add(QStringLiteral("second"), false);
    EXPECT_TRUE(visibleFrames.empty()) << "not inside the store's change";
    queue.runTurn();
    EXPECT_EQ(visibleFrames.size(), 1u);
    EXPECT_EQ(c.model().state.peek(), store->state()) << "the one pass shows the later state";
    // The content stays on the first task, which is still the current one after the second is
    // added.
    EXPECT_EQ(c.model().content.peek(), GhostContent::task(QStringLiteral("first")));
    queue.runUntilIdle();
    EXPECT_EQ(visibleFrames.size(), 1u);

    // A change in a later turn brings a second pass and a second frame report.
    store->add(QStringLiteral("third"), false);
    queue.runUntilIdle();
    EXPECT_EQ(visibleFrames.size(), 2u);
    EXPECT_EQ(c.model().state.peek().tasks.size(), 3);
}

// An empty day shows the empty content with a sleepy face; adding a task makes the face focused.
// Completing the only task shows all-done once the settle has let its celebration finish.
TEST_F(NotchControllerLayout, contentAndFaceFollowTheDay)
{
    NotchController& c = make();
    EXPECT_EQ(c.model().content.peek(), GhostContent::empty());
    EXPECT_EQ(c.model().faceState.peek(), FaceState::sleepy);

    store->add(QStringLiteral("write intro"), false);
    queue.runUntilIdle();
    EXPECT_EQ(c.model().faceState.peek(), FaceState::focused);

    ASSERT_TRUE(store->completeCurrent());
    // Once the finished task's celebration is over.
    settle();
    EXPECT_EQ(c.model().content.peek(), GhostContent::allDone());
    EXPECT_EQ(c.model().faceState.peek(), FaceState::done);
}

// The column comes from the effective placement: a covered notch shows at the top right, and a
// drag keeps the notch's middle column. The palette is the notch one only for an undragged notch.
TEST_F(NotchControllerLayout, columnAndPaletteFollowTheEffectivePlacement)
{
    struct Case {
        const char* name;
        GhostPlacement chosen;
        bool notchTaken;
        bool dragging;
        GhostSpotColumn column;
        bool inNotchPalette;
    };
    const Case cases[] = {
        {"notch", GhostPlacement(), false, false, GhostSpotColumn::middle, true},
        {"notch taken: shown top right", GhostPlacement(), true, false, GhostSpotColumn::right, false},
        {"dragged out of the notch", GhostPlacement(), false, true, GhostSpotColumn::middle, false},
        {"bottom left", GhostPlacement::spot(GhostSpot::bottomLeft), false, false, GhostSpotColumn::left, false},
        {"free at a third is the middle", GhostPlacement::free(1.0 / 3.0, 0.5), false, false, GhostSpotColumn::middle,
            false},
        {"free at two thirds is the middle", GhostPlacement::free(2.0 / 3.0, 0.5), false, false,
            GhostSpotColumn::middle, false},
        {"free beyond two thirds is right", GhostPlacement::free(0.7, 0.5), false, false, GhostSpotColumn::right,
            false},
    };
    NotchController& c = make();
    c.setColorway(Colorway::mint);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.chosen = k.chosen;
        c.setNotchTaken(k.notchTaken);
        // A change of what covers the notch moves the character; let it land.
        settle();
        // The drag is set after settling, so only the queries read it; the relayout below copies
        // the palette into the model.
        NotchControllerTestAccess::setDrag(c, k.dragging ? std::optional(Point{300, 300}) : std::nullopt);
        EXPECT_EQ(c.column(), k.column);
        EXPECT_EQ(c.palette(), palette(Colorway::mint, k.inNotchPalette));
        c.relayout();
        EXPECT_EQ(c.model().palette.peek(), c.palette());
        // The drag is cleared so that the next case's settle lays out without it.
        NotchControllerTestAccess::setDrag(c, std::nullopt);
    }
}

// Setters called with the values already in place lay out nothing. A new colorway lays out
// immediately, while the full-screen flag does not move the notch row.
TEST_F(NotchControllerLayout, observersActOnlyOnRealChanges)
{
    NotchController& c = make();
    visibleFrames.clear();
    c.setColorway(Colorway::black);
    c.setMessageAttached(false);
    c.setNotchTaken(false);
    c.setFullScreenAppInFront(false);
    queue.runUntilIdle();
    EXPECT_TRUE(visibleFrames.empty());

    c.setColorway(Colorway::lavender);
    EXPECT_EQ(visibleFrames.size(), 1u);
    EXPECT_EQ(c.model().colorway.peek(), Colorway::lavender);

    c.setFullScreenAppInFront(true);
    EXPECT_EQ(visibleFrames.size(), 1u) << "the notch does not depend on it";

    c.chosen = GhostPlacement::spot(GhostSpot::bottomLeft);
    c.relayout();
    // y is up, so minY 8 is 8 above the screen's bottom edge, with the full-screen app in front
    // and without it.
    EXPECT_EQ(c.compactFrame().minY(), 8) << "8 above the screen's bottom edge";
    c.setFullScreenAppInFront(false);
    EXPECT_EQ(c.compactFrame().minY(), 8) << "the usable area starts at the bottom here too";

    // The date is stored as given in the model.
    c.setLeftoversHiddenOn(QStringLiteral("2026-03-02"));
    EXPECT_EQ(c.model().leftoversHiddenOn.peek(), std::optional<QString>(QStringLiteral("2026-03-02")));
}

// Attaching a message glides, so its frame report waits for settling. Detaching it during a drag
// lays out at once.
TEST_F(NotchControllerLayout, aMessageLaysOutAnimatedExceptDuringADrag)
{
    NotchController& c = make();
    c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
    c.relayout();
    c.messageWidth = 300;
    visibleFrames.clear();
    c.setMessageAttached(true);
    EXPECT_TRUE(visibleFrames.empty()) << "animated: the callback waits for the second pass";
    settle();
    EXPECT_EQ(visibleFrames.size(), 1u);
    EXPECT_EQ(c.compactFrame().w(), 300);

    NotchControllerTestAccess::setDrag(c, Point{200, 200});
    c.relayout();
    visibleFrames.clear();
    c.setMessageAttached(false);
    EXPECT_EQ(visibleFrames.size(), 1u) << "at once while dragging";
}

namespace {

// Counts the paints of a widget and everything inside it.
class PaintCounter final : public QObject {
public:
    // Filters are installed on the root and on the children it has now; widgets added later are
    // not counted.
    explicit PaintCounter(QWidget& root)
    {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false lets every event, paints included, through to the widget.
        return false;
    }
};

} // namespace

// After the views have taken the first layout and drawn it, a store change that leaves the
// collapsed row the same must cause no paint, while a rename must.
TEST_F(NotchControllerLayout, aStoreChangeThatChangesNothingDrawnRepaintsNothing)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    // The views take the first layout's writes at the end of the turn.
    queue.runUntilIdle();
    // Pending paints are flushed before counting, so the first layout's paints are not counted.
    QApplication::processEvents();
    PaintCounter counter(c.panel());

    // A second task behind the current one: the collapsed row shows the same.
    store->add(QStringLiteral("reply to emails"), false);
    queue.runUntilIdle();
    QApplication::processEvents();
    // The model holding both tasks shows that the pass ran, so the zero count is not from a
    // skipped pass.
    EXPECT_EQ(c.model().state.peek().tasks.size(), 2) << "the pass ran";
    EXPECT_EQ(counter.paints, 0);

    // Renaming the current task does change the row.
    store->editTitle(*store->state().tasks.front().id, QStringLiteral("write the intro"));
    queue.runUntilIdle();
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

// Without a compositor the window is cut to the shape the root view shows. A
// window moved or resized before the view took up the model's new rectangles
// would be cut to last turn's shape: at the first show nothing at all, after
// a resize a shape beside the character, and a press on it would fall
// through to the window below.
TEST_F(NotchControllerLayout, theWindowIsCutToTheShapeItShowsTheMomentItMoves)
{
    // Without compositing, the panel cuts its window to a shape, which this test compares with the
    // row's rectangle.
    windowSystem->compositing = false;
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    const auto expectCutToCompact = [&](const std::string& label) {
        SCOPED_TRACE(label);
        const PanelRect compact = toPanelSpace(c.compactFrame(), c.panel().targetFrame());
        EXPECT_EQ(c.rootView().presentedBackground().rect, compact);
        // The update request is sent synchronously, so the panel recomputes its shape now instead
        // of waiting for the event loop.
        QEvent update(QEvent::UpdateRequest);
        QApplication::sendEvent(&c.panel(), &update);
        ASSERT_TRUE(c.panel().cutsToShape());
        const QRect cut = c.panel().shape().boundingRect();
        const QRect expected = toQt(compact).toRect();
        // Converting to integer pixels can shift the cut by one pixel per edge, hence 1 for the
        // corner and 2 for the size.
        EXPECT_LE((cut.topLeft() - expected.topLeft()).manhattanLength(), 1)
            << cut.x() << ',' << cut.y() << ' ' << cut.width() << 'x' << cut.height();
        EXPECT_LE(std::abs(cut.width() - expected.width()) + std::abs(cut.height() - expected.height()), 2)
            << cut.width() << 'x' << cut.height();
    };

    // No turn of the queue has run: the view is current all the same.
    expectCutToCompact("first layout");
    // The window grows for the list while the row stays collapsed, so the cut must follow the
    // row's new place inside the larger window.
    NotchControllerTestAccess::setWindowExpanded(c, true);
    c.relayout();
    EXPECT_EQ(c.panel().targetFrame(), c.expandedFrame());
    expectCutToCompact("the window grown for the list");
    NotchControllerTestAccess::setWindowExpanded(c, false);
    c.relayout();
    expectCutToCompact("the window back to the row");
}

// A panel the application moves when it hears of the character's new frame
// (the undo toast under the open list) goes to the window system in the same
// call as the character's window: the screen never shows the list grown with
// the toast still lying over its bottom.
TEST_F(NotchControllerLayout, whatFollowsTheCharacterMovesInTheSameChangeOfTheScreen)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    // A second panel stands in for a window that follows the character; `under` places an 80 × 30
    // panel 6 below the frame's lower edge, centred on it.
    Panel toast(PanelConfiguration::undoToast(), screens, windowSystem);
    toast.setContentView(new QWidget);
    const auto under = [](const Rect& frame) { return Rect(frame.midX() - 40, frame.minY() - 6 - 30, 80, 30); };
    toast.setFrame(under(c.panel().targetFrame()));
    toast.orderFront();
    // The frame callback moves the toast, so its new frame is set while the character's window
    // change is being reported.
    c.onVisibleFrameChange = [&](const Rect& frame) { toast.setFrame(under(frame)); };
    openList();
    settle();
    const Rect shortList = c.panel().targetFrame();
    // Earlier presentations are cleared, so the records below hold only the growth from the added
    // task.
    windowSystem->presented.clear();
    windowSystem->presentCalls.clear();

    store->add(QStringLiteral("call the bank"), false);
    settle();
    ASSERT_LT(c.panel().targetFrame().minY(), shortList.minY()) << "the list grew";
    // One present call carrying two windows, the character's first, shows that both changes reach
    // the window system together.
    ASSERT_EQ(windowSystem->presentCalls, std::vector<size_t>({2}));
    EXPECT_EQ(windowSystem->presented[0].window, &c.panel());
    EXPECT_EQ(windowSystem->presented[1].window, &toast);
    EXPECT_EQ(windowSystem->presented[1].geometry, screens.toQt(under(c.panel().targetFrame())).toRect());
}

// Rows saved before the typing rule, or edited by hand, show as if typed
// today: every title on one line without a character that turns the row
// around or draws a box, and no length that typing could not give.
TEST_F(NotchControllerLayout, rowsFromAnOlderDatabaseShowOneCleanLineEach)
{
    // The database lives in a temporary folder, so two stores and a raw SQLite handle can share
    // one file across reopenings.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("brindo.sqlite"));
    const auto storeOver = [&] {
        return std::make_unique<TaskStore>(std::make_unique<SQLiteTaskRepository>(path),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
            [this] { return queue.now(); });
    };
    store = storeOver();
    for (const char* title : {"first", "evil", "nul", "plain"}) {
        store->add(QString::fromLatin1(title), false);
    }
    // The first store is dropped before the raw edits, and the database block closes before the
    // store reopens the file.
    store.reset();
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        // The rows are rewritten with what typing could not give: a line break, a direction
        // override, a tab, NUL and escape characters, and durations that are huge or negative.
        db.exec("UPDATE tasks SET title = 'first' || char(10) || 'second', duration_minutes = 1000000000000 "
                "WHERE title = 'first'");
        db.exec("UPDATE tasks SET title = char(8238) || 'evil' || char(9) || 'tab' WHERE title = 'evil'");
        db.exec("UPDATE tasks SET title = 'nul' || char(0) || char(27) || 'esc', duration_minutes = -5 "
                "WHERE title = 'nul'");
    }
    store = storeOver();
    NotchController& c = make();
    openList();
    settle();
    QApplication::processEvents();

    // The line break shows as a space in the collapsed row.
    EXPECT_EQ(c.model().content.peek().displayText(), QStringLiteral("first second"));
    QList<TaskRowView*> rows = c.rootView().findChildren<TaskRowView*>();
    ASSERT_EQ(rows.size(), 4);
    // findChildren does not return rows in layout order, so they are sorted by their y position.
    std::sort(rows.begin(), rows.end(), [](TaskRowView* a, TaskRowView* b) { return a->y() < b->y(); });
    const QStringList shown {QStringLiteral("first second"), QStringLiteral("evil tab"),
        QStringLiteral("nul  esc"), QStringLiteral("plain")};
    // The unedited last row gives the height of one line.
    const int oneLine = rows.last()->height();
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        const TaskItem& task = rows[i]->fields().task;
        EXPECT_EQ(task.title, shown[i]);
        EXPECT_EQ(rows[i]->height(), oneLine) << "drawn on one line";
        // A duration typing could not produce, whether 10^12 minutes or -5, shows no length
        // caption.
        EXPECT_EQ(TaskRowView::lengthCaption(task), std::nullopt);
    }
    // The store keeps what is stored until the user renames the task.
    EXPECT_EQ(store->state().tasks.first().title, QStringLiteral("first\nsecond"));
}

/*
 * Tests how NotchController moves the character between the notch, the corner spots and free
 * places, on screen space where y grows upward. The fixture is ControllerHarness with its fake
 * queue, animation driver, window system and list of reported frames. Each test picks a placement,
 * starts a move with moveToSpot or setNotchTaken, then advances the queue step by step. At each
 * step it checks the panel's shown and target frames, the model's rects, pill state and palette,
 * or rendered images. At the end, expectAtRest checks that the frames, panel, model and reports
 * all agree and that no timer or tick is left running.
 */
#include "app/Overlay/Controller/ControllerHarness.h"

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace brindo;
using namespace brindo::test;

namespace {

constexpr double kWidth = kEmptyWidth;
constexpr double kHeight = kRowHeight;
const Rect kNotch = kEmptyNotch;
// Spot frames of the row at rest; y grows upward, so the top spots sit at y 1022 and the bottom
// ones at y 8.
const Rect kTopLeft(8, 1022, kWidth, kHeight);
const Rect kTopRight(1790, 1022, kWidth, kHeight);
const Rect kBottomRight(1790, 8, kWidth, kHeight);
// The notch end of the moves on that screen.
const Rect kBead(948, 1058, 24, 12);
// The box the notch shape contracts into and grows out of: x 940 to 980, y 1048 up to 1080, so it
// holds the bead.
const Rect kBox(940, 1048, 40, 32);

// Fixture adding a way to place the character without animating and a check that everything has
// come to rest.
class NotchControllerMoves : public ControllerHarness {
protected:
    // Puts the character at `placement` without a move, as the application
    // does at launch.
    void placeAt(const GhostPlacement& placement, bool notchTaken = false)
    {
        NotchController& c = *controller;
        c.chosen = placement;
        // Only a real change is passed on, since setting the taken state is what starts the moves
        // out of and back into the notch in the table test below.
        if (notchTaken != c.isNotchTaken()) {
            c.setNotchTaken(notchTaken);
        }
        settle();
        // No move runs here to set shownInNotch, so it is copied from the effective placement,
        // which turns a taken notch into a spot; relayout then builds the frames from it.
        c.shownInNotch = c.placement().effective().isNotch();
        c.relayout();
        settle();
    }

    // Nothing moves, nothing waits, and the frames, the panel, the model and
    // the application all agree on where the character is.
    void expectAtRest(const Rect& where)
    {
        const NotchController& c = *controller;
        EXPECT_FALSE(c.isMoving());
        EXPECT_EQ(c.compactFrame(), where);
        EXPECT_EQ(c.panel().frame(), where);
        EXPECT_EQ(c.panel().targetFrame(), where);
        ASSERT_FALSE(visibleFrames.empty());
        EXPECT_EQ(visibleFrames.back(), where);
        // Model rects are in panel coordinates; at rest the panel is the compact frame, so the
        // compact rect is that frame moved to the panel's origin.
        EXPECT_EQ(c.model().compactRect.peek(), toPanelSpace(where, where));
        EXPECT_EQ(c.model().expandedRect.peek(), toPanelSpace(c.expandedFrame(), where));
        EXPECT_FALSE(c.model().ghostHidden.peek());
        // A pill is shown exactly when the effective placement is not the notch.
        EXPECT_EQ(c.model().isPill.peek(), !c.placement().effective().isNotch());
        EXPECT_EQ(c.model().palette.peek(), c.palette());
        EXPECT_FALSE(driver.isTicking()) << "the animation driver stops once nothing moves";
        EXPECT_EQ(queue.pendingTimedCount(), 0) << "no timer keeps firing at rest";
        EXPECT_EQ(queue.pendingTurnCount(), 0);
    }
};

} // namespace

// Every kind of move, started from where the character rests: what shows
// right after the call, and where it comes to rest.
TEST_F(NotchControllerMoves, eachMoveStartsItsWayAndEndsAtThePlacement)
{
    // One move per row: where it starts and whether the notch is taken there, where it goes, and
    // what is expected right after the call and at rest.
    struct Case {
        const char* name;
        GhostPlacement from;
        bool fromTaken;
        GhostPlacement to;
        bool toTaken;
        bool reduceMotion;
        // Right after the call.
        bool isMoving;
        Rect panelTarget;
        Rect panelShown;
        // At rest.
        Rect final;
        bool shownInNotch;
    };
    // A default placement is the notch.
    const GhostPlacement notch;
    const GhostPlacement topLeft = GhostPlacement::spot(GhostSpot::topLeft);
    const GhostPlacement bottomRight = GhostPlacement::spot(GhostSpot::bottomRight);
    const GhostPlacement freeQuarter = GhostPlacement::free(0.25, 0.5);
    // The frame freeQuarter comes to rest at.
    const Rect freeFrame(419, 515, kWidth, kHeight);
    // Moves that touch the notch widen the window to cover the start, the end, the bead and the
    // box at once. From the top left: x 8 to the box's right edge 980 gives width 972, and y 1022
    // to the box's bottom 1080 gives height 58. Out of the taken notch, x runs from 899 to the
    // top-right spot's right edge, width 1013. Between spots the target is already the end while
    // the frame still shows the start.
    const std::vector<Case> cases = {
        {"between two spots the window flies from where it was", topLeft, false, bottomRight, false, false, false,
            kBottomRight, kTopLeft, kBottomRight, false},
        {"into the notch: the window covers the pill, the bead and the box", topLeft, false, notch, false, false, true,
            Rect(8, 1022, 972, 58), Rect(8, 1022, 972, 58), kNotch, true},
        {"into the notch while in it runs the same move", notch, false, notch, false, false, true,
            Rect(899, 1048, kWidth, 32), Rect(899, 1048, kWidth, 32), kNotch, true},
        {"out of the notch when another window covers it", notch, false, notch, true, false, true,
            Rect(899, 1022, 1013, 58), Rect(899, 1022, 1013, 58), kTopRight, false},
        {"back into the notch when it is free again", notch, true, notch, false, false, true,
            Rect(940, 1022, 972, 58), Rect(940, 1022, 972, 58), kNotch, true},
        {"out of the notch to a free place", notch, false, freeQuarter, false, false, true, Rect(419, 515, 602, 565),
            Rect(419, 515, 602, 565), freeFrame, false},
        {"reduced motion: between spots it jumps", topLeft, false, bottomRight, false, true, false, kBottomRight,
            kBottomRight, kBottomRight, false},
        {"reduced motion: into the notch it jumps", topLeft, false, notch, false, true, false, kNotch, kNotch, kNotch,
            true},
        {"reduced motion: out of the notch it jumps", notch, false, notch, true, true, false, kTopRight, kTopRight,
            kTopRight, false},
    };
    make();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Reduced motion is off while placing and set only for the move, so each row starts the
        // same way whatever the row before it set.
        ReduceMotion::setOverride(false);
        placeAt(k.from, k.fromTaken);
        ReduceMotion::setOverride(k.reduceMotion);
        NotchController& c = *controller;
        // When the taken state changes, that change is the move; otherwise a new placement is
        // chosen and moveToSpot starts it.
        if (k.toTaken != k.fromTaken) {
            c.setNotchTaken(k.toTaken);
        } else {
            c.chosen = k.to;
            c.moveToSpot();
        }
        EXPECT_EQ(c.isMoving(), k.isMoving);
        EXPECT_EQ(c.panel().targetFrame(), k.panelTarget);
        EXPECT_EQ(c.panel().frame(), k.panelShown);
        EXPECT_EQ(c.shownInNotch, k.shownInNotch) << "set at once, while the move still runs";
        settle();
        expectAtRest(k.final);
        EXPECT_EQ(c.shownInNotch, k.shownInNotch);
    }
}

// Samples the flight 120 times a second and keeps the largest x and the smallest y seen. Since y
// grows upward, a y below the bottom-right frame's means the window dipped under its place before
// settling back.
TEST_F(NotchControllerMoves, theFlightOvershootsAndSettles)
{
    make();
    placeAt(GhostPlacement::spot(GhostSpot::topLeft));
    NotchController& c = *controller;
    c.chosen = GhostPlacement::spot(GhostSpot::bottomRight);
    c.moveToSpot();
    ASSERT_EQ(visibleFrames.back(), kBottomRight) << "the new frame is reported when the flight starts";

    double farthestX = 0;
    // Starts at 1080 so that any frame in the flight lowers it.
    double lowestY = 1080;
    for (double t = 0; t < NotchController::kFlightDuration; t += 1.0 / 120) {
        queue.advance(1.0 / 120);
        farthestX = std::max(farthestX, c.panel().frame().x);
        lowestY = std::min(lowestY, c.panel().frame().y);
        EXPECT_EQ(c.panel().frame().size(), kBottomRight.size()) << "the window keeps its size";
    }
    EXPECT_GT(farthestX, kBottomRight.x + 10) << "past its place to the right";
    EXPECT_LT(lowestY, kBottomRight.y - 5) << "and below it";
    settle();
    expectAtRest(kBottomRight);
}

// Into the notch, step by step: the pill shrinks into the bead, then the
// notch shape grows out of the box with the layout's glide.
TEST_F(NotchControllerMoves, intoTheNotchShrinksIntoTheBeadThenGrowsFromTheBox)
{
    NotchController& c = make();
    c.setColorway(Colorway::mint);
    placeAt(GhostPlacement::spot(GhostSpot::topLeft));
    const Rect cover(8, 1022, 972, 58);
    // Cleared so that the one report counted is the one made after the glide.
    visibleFrames.clear();
    c.chosen = GhostPlacement();
    c.moveToSpot();

    const NotchModel& m = c.model();
    EXPECT_TRUE(m.isPill.peek());
    EXPECT_EQ(m.palette.peek(), brindo::palette(Colorway::mint, false)) << "the pill keeps its colours while it travels";
    EXPECT_EQ(m.compactRect.peek(), toPanelSpace(kTopLeft, cover)) << "the pill stays where it was on screen";
    EXPECT_EQ(m.expandedRect.peek(), m.compactRect.peek());
    EXPECT_FALSE(m.ghostHidden.peek());

    // One turn: the model's compact rect jumps to the bead while the presented background still
    // draws at the top left, so the shape animates from there.
    queue.runTurn();
    EXPECT_TRUE(m.ghostHidden.peek());
    EXPECT_EQ(m.compactRect.peek(), toPanelSpace(kBead, cover));
    EXPECT_EQ(c.rootView().presentedBackground().rect, toPanelSpace(kTopLeft, cover)) << "on its way";
    queue.advance(NotchController::kSiphonShrink / 2);
    EXPECT_TRUE(c.isMoving());
    EXPECT_EQ(c.panel().targetFrame(), cover) << "the window stays put while the shape moves";

    // The extra 0.01 passes the end of the shrink, so the switch to the notch shape has happened.
    queue.advance(NotchController::kSiphonShrink / 2 + 0.01);
    EXPECT_FALSE(c.isMoving());
    EXPECT_FALSE(m.isPill.peek());
    EXPECT_EQ(m.palette.peek(), brindo::palette(Colorway::mint, true));
    EXPECT_EQ(c.compactFrame(), kNotch);
    // The target is the notch joined with the box, as the glide into the notch shape begins at the
    // box.
    EXPECT_EQ(c.panel().targetFrame(), kNotch.united(kBox)) << "the layout's glide starts from the box";
    EXPECT_TRUE(visibleFrames.empty()) << "reported once the glide has settled";

    settle();
    expectAtRest(kNotch);
    EXPECT_EQ(visibleFrames.size(), 1u);
}

// Out of the notch, step by step: the notch shape contracts into the box, a
// bead-sized pill takes its place and unfolds to the spot.
TEST_F(NotchControllerMoves, outOfTheNotchContractsIntoTheBoxThenUnfoldsFromTheBead)
{
    // Without placeAt the character starts in the notch.
    NotchController& c = make();
    c.setColorway(Colorway::mint);
    settle();
    // The notch, the box and the top-right spot joined: x 899 to 1912, y 1022 to 1080.
    const Rect cover(899, 1022, 1013, 58);
    c.setNotchTaken(true);

    const NotchModel& m = c.model();
    EXPECT_FALSE(m.isPill.peek());
    EXPECT_EQ(m.palette.peek(), brindo::palette(Colorway::mint, true)) << "the notch shape keeps its colours";
    EXPECT_EQ(m.compactRect.peek(), toPanelSpace(kNotch, cover));

    // The first turn hides the character and sends the notch shape to the box; it stays a notch
    // shape, not a pill, while it contracts.
    queue.runTurn();
    EXPECT_TRUE(m.ghostHidden.peek());
    EXPECT_EQ(m.compactRect.peek(), toPanelSpace(kBox, cover));
    EXPECT_FALSE(m.isPill.peek());

    // After the contraction the model turns into a pill at its destination, drawn from the bead
    // and unfolding.
    queue.advance(NotchController::kEmergeContract);
    EXPECT_TRUE(m.isPill.peek());
    EXPECT_EQ(m.palette.peek(), brindo::palette(Colorway::mint, false));
    EXPECT_EQ(m.geometry.peek(), (NotchGeometry{0, 90, 32, 25}));
    EXPECT_EQ(m.compactRect.peek(), toPanelSpace(kTopRight, cover));
    EXPECT_EQ(c.rootView().presentedBackground().rect, toPanelSpace(kBead, cover)) << "unfolds from the bead";
    EXPECT_TRUE(c.isMoving());

    queue.advance(NotchController::kUnfoldDuration);
    EXPECT_FALSE(c.isMoving());
    EXPECT_EQ(c.panel().targetFrame(), kTopRight) << "the window fits the pill";
    settle();
    expectAtRest(kTopRight);
}

// A second move while the first is part way through must not cancel it; the character still has to
// end where the latest choice puts it.
TEST_F(NotchControllerMoves, aLaterMoveDoesNotCallOffTheOneRunning)
{
    make();
    placeAt(GhostPlacement::spot(GhostSpot::topLeft));
    NotchController& c = *controller;
    c.chosen = GhostPlacement();
    c.moveToSpot();
    queue.runTurn();
    // One turn and a tenth of a second put the move into the notch under way.
    queue.advance(0.1);
    // Half-way into the notch the user drops it back at the top left.
    c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
    c.moveToSpot();
    // The second move sets shownInNotch at once, while the first may still be animating.
    EXPECT_FALSE(c.shownInNotch);
    settle();
    expectAtRest(kTopLeft);
}

TEST_F(NotchControllerMoves, aMoveDuringADragDoesNothing)
{
    make();
    NotchController& c = *controller;
    // The drag starts on the notch so that it picks the character up; dragOffset confirms it did.
    pointer.setLocation(kNotch.center());
    c.model().onDragBegan();
    ASSERT_TRUE(c.dragOffset());
    const Rect during = c.panel().targetFrame();
    c.chosen = GhostPlacement::spot(GhostSpot::bottomRight);
    c.moveToSpot();
    EXPECT_FALSE(c.isMoving());
    EXPECT_EQ(c.panel().targetFrame(), during);
    EXPECT_EQ(c.panel().frame(), during);
}

// Without a compositor each frame the window takes reaches the screen with
// its picture. The flight leaves from where the window is: the layout's frame
// for the new place, set on the way, never shows before the flight gets there.
TEST_F(NotchControllerMoves, theFlightLeavesFromWhereTheWindowIs)
{
    // Without a compositor, every geometry the window takes is recorded in presented, so each step
    // of the flight can be seen.
    windowSystem->compositing = false;
    make();
    NotchController& c = *controller;
    placeAt(GhostPlacement::spot(GhostSpot::topLeft));
    // Converted to Qt's geometry so it compares with the panel's own geometry.
    const QRect start = screens.toQt(kTopLeft).toRect();
    const QRect end = screens.toQt(kBottomRight).toRect();
    ASSERT_EQ(c.panel().geometry(), start);
    windowSystem->presented.clear();

    c.chosen = GhostPlacement::spot(GhostSpot::bottomRight);
    c.moveToSpot();
    EXPECT_TRUE(windowSystem->presented.empty()) << "nothing new on the screen yet";
    EXPECT_EQ(c.panel().geometry(), start);
    // One 60 Hz frame into the flight.
    queue.advance(1.0 / 60);
    ASSERT_FALSE(windowSystem->presented.empty());
    const QRect first = windowSystem->presented.front().geometry;
    EXPECT_NE(first, end);
    // The first frame shown is nearer the start than the end, so the flight did not jump to the
    // layout's frame first.
    EXPECT_LT((first.topLeft() - start.topLeft()).manhattanLength(), (first.topLeft() - end.topLeft()).manhattanLength())
        << "the first frame of the way lies near the start";
    settle();
    EXPECT_EQ(windowSystem->presented.back().geometry, end);
    expectAtRest(kBottomRight);
}

TEST_F(NotchControllerMoves, spotFramesOfferEveryPlaceTheRowWouldTake)
{
    // A task gives the row a text wing, so spot widths depend on the measured text.
    store->add(QStringLiteral("write intro"), false);
    make();
    NotchController& c = *controller;
    const double wing = GhostView::textWingWidth(GhostContent::task(QStringLiteral("write intro")), measurer);
    // A pill is the wing plus 32.
    const double w = wing + 32;
    const Screen notched = FakeScreens::notchedScreen();

    const std::vector<GhostPlacement::SpotFrame> frames = c.spotFrames(notched);
    ASSERT_EQ(frames.size(), 8u);
    // The notch shape reaches left of x 656 by one wing and is 200 wider than a pill.
    EXPECT_EQ(frames[0], (GhostPlacement::SpotFrame{GhostSpot::notch, Rect(656 - wing, 950, w + 200, 32)}))
        << "the notch shape with its gap, 32 high";
    // Top spots sit 8 below the notch area: 950 − 8 − 32 = 910.
    EXPECT_EQ(frames[1], (GhostPlacement::SpotFrame{GhostSpot::topLeft, Rect(8, 950 - 8 - 32, w, 32)}))
        << "a pill as high as the notch area";
    // Bottom right: 8 in from the x 1512 right edge and 8 up from the bottom.
    EXPECT_EQ(frames[7], (GhostPlacement::SpotFrame{GhostSpot::bottomRight, Rect(1512 - 8 - w, 8, w, 32)}));

    c.setNotchTaken(true);
    const std::vector<GhostPlacement::SpotFrame> taken = c.spotFrames(notched);
    // With the notch taken, its frame is dropped and the spots are left.
    ASSERT_EQ(taken.size(), 7u);
    EXPECT_EQ(taken.front().first, GhostSpot::topLeft);

    // A dock at the bottom: the bottom row sits above it, or on the screen's
    // edge while a full-screen application is in front.
    Screen docked = desktopScreen();
    // A dock leaves the visible frame starting at y 48, so the bottom row sits at 48 + 8 = 56.
    docked.visibleFrame = Rect(0, 48, 1920, 1007);
    EXPECT_EQ(c.spotFrames(docked)[4].second.y, 56);
    c.setFullScreenAppInFront(true);
    // With a full-screen application in front, the dock is ignored and the row goes back to 8 from
    // the screen's edge.
    EXPECT_EQ(c.spotFrames(docked)[4].second.y, 8);
}

// The full-screen observer: a flight away from the notch, otherwise at once.
TEST_F(NotchControllerMoves, aFullScreenChangeFliesOrLaysOutAtOnce)
{
    // What setFullScreenAppInFront should do from each state: start a flight (shown frame differs
    // from target), report a new layout, both or neither.
    struct Case {
        const char* name;
        GhostPlacement placement;
        bool expanded;
        bool dragging;
        bool moving;
        bool reduceMotion;
        bool flies;
        bool laysOut;
    };
    const GhostPlacement bottomLeft = GhostPlacement::spot(GhostSpot::bottomLeft);
    const std::vector<Case> cases = {
        {"at a bottom spot it flies to the screen's edge", bottomLeft, false, false, false, false, true, true},
        {"the flight runs even with reduced motion", bottomLeft, false, false, false, true, true, true},
        {"with the list open it lays out at once", bottomLeft, true, false, false, false, false, true},
        {"during a drag it lays out at once", bottomLeft, false, true, false, false, false, true},
        {"during a move the move owns the window", bottomLeft, false, false, true, false, false, false},
        {"in the notch nothing changes", GhostPlacement(), false, false, false, false, false, false},
    };
    Screen docked = desktopScreen();
    docked.visibleFrame = Rect(0, 48, 1920, 1007);
    // The docked screen makes a bottom spot move when the full-screen state changes.
    screens.setScreens({docked});
    make();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NotchController& c = *controller;
        placeAt(k.placement);
        if (k.expanded) {
            openList();
            ASSERT_TRUE(c.windowIsExpanded());
        }
        if (k.dragging) {
            NotchControllerTestAccess::setDrag(c, Point{400, 400});
        }
        // Marks a move as running without starting one, so that its effect on the observer can be
        // checked alone.
        NotchControllerTestAccess::setMoving(c, k.moving);
        ReduceMotion::setOverride(k.reduceMotion);
        const Rect before = c.panel().targetFrame();
        const size_t reports = visibleFrames.size();

        c.setFullScreenAppInFront(true);
        // A layout reports exactly one new visible frame.
        EXPECT_EQ(visibleFrames.size(), reports + (k.laysOut ? 1 : 0));
        EXPECT_EQ(c.panel().frame() != c.panel().targetFrame(), k.flies);
        if (k.flies) {
            EXPECT_EQ(c.panel().frame(), before) << "it flies from where it was";
            EXPECT_EQ(c.panel().targetFrame(), Rect(8, 8, kWidth, kHeight));
        }
        // Wherever the layout ran for a bottom spot, the compact frame drops to 8 above the
        // bottom.
        if (!k.placement.isNotch() && !k.dragging && !k.moving) {
            EXPECT_EQ(c.compactFrame().y, 8) << "8 above the screen's bottom edge";
        }
        c.setFullScreenAppInFront(true);
        EXPECT_EQ(visibleFrames.size(), reports + (k.laysOut ? 1 : 0)) << "the same value again does nothing";

        // Cleanup in order: let any flight settle, clear the forced move and the drag, close the
        // list, then reset motion and full screen so the next row starts at rest.
        settle();
        NotchControllerTestAccess::setMoving(c, false);
        NotchControllerTestAccess::setDrag(c, std::nullopt);
        c.collapse(false);
        ReduceMotion::setOverride(false);
        c.setFullScreenAppInFront(false);
        settle();
    }
}

// The smallest rectangle holding every pixel that is drawn at all.
QRect paintedBounds(const QImage& image)
{
    // A null QRect grows by union with each one-pixel rect; if nothing is drawn it stays null.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// What the window shows on the way out of the notch: the notch shape shrinks
// into the box, a bead-sized pill takes its place and unfolds to the spot.
TEST_F(NotchControllerMoves, outOfTheNotchAsDrawn)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    c.setColorway(Colorway::mint);
    settle();
    c.setNotchTaken(true);
    // The window for the move out of the notch, used to turn screen rects into panel coordinates.
    const Rect cover = c.panel().targetFrame();
    // In Qt panel coordinates, to compare with painted pixels.
    const QRect box = toQt(toPanelSpace(kBox, cover)).toRect();
    const QRect bead = toQt(toPanelSpace(kBead, cover)).toRect();

    queue.runTurn();
    queue.advance(NotchController::kEmergeContract / 2);
    const QImage contracting = test::render(c.panel());
    test::saveSnapshot(contracting, QStringLiteral("move-out-of-notch-contracting"));
    const QRect halfway = paintedBounds(contracting);
    // Halfway through the contraction, the shape is narrower than the notch shape, wider than the
    // box and taller than the compact frame.
    EXPECT_LT(halfway.width(), qRound(c.compactFrame().w())) << "narrower than the notch shape";
    EXPECT_GT(halfway.width(), box.width()) << "not yet the box";
    EXPECT_GT(halfway.height(), qRound(c.compactFrame().h())) << "reaching down towards the box's bottom";

    queue.advance(NotchController::kEmergeContract / 2 + 0.001);
    const QImage atBead = test::render(c.panel());
    test::saveSnapshot(atBead, QStringLiteral("move-out-of-notch-bead"));
    // Only the bead is drawn (its edges may take a pixel of antialiasing).
    const QRect drawn = paintedBounds(atBead);
    // The drawn area lies within the bead grown by a pixel and covers the bead shrunk by a pixel.
    EXPECT_TRUE(bead.adjusted(-1, -1, 1, 1).contains(drawn));
    EXPECT_TRUE(drawn.contains(bead.adjusted(1, 1, -1, -1)));

    queue.advance(NotchController::kUnfoldDuration / 4);
    const QImage unfolding = test::render(c.panel());
    test::saveSnapshot(unfolding, QStringLiteral("move-out-of-notch-unfolding"));
    EXPECT_GT(paintedBounds(unfolding).width(), bead.width());
    EXPECT_GT(paintedBounds(unfolding).left(), bead.right()) << "on its way to the top right";
    settle();
    const QImage rest = test::render(c.panel());
    test::saveSnapshot(rest, QStringLiteral("move-out-of-notch-at-rest"));
    // At rest the pill fills the whole window.
    EXPECT_EQ(paintedBounds(rest), rest.rect());
}

// On the way into the notch: the pill shrinks towards the bead, then the
// notch shape grows from the box.
TEST_F(NotchControllerMoves, intoTheNotchAsDrawn)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = make();
    placeAt(GhostPlacement::spot(GhostSpot::topRight));
    // The pill's size before the move, for comparison with the shrinking shape.
    const QSize pill = c.panel().size();
    c.chosen = GhostPlacement();
    c.moveToSpot();
    const Rect cover = c.panel().targetFrame();
    const QRect bead = toQt(toPanelSpace(kBead, cover)).toRect();

    queue.runTurn();
    // 0.6 of the shrink; later steps add 0.35 and then 0.05 plus 0.1 s, passing the whole shrink
    // into the growth.
    queue.advance(NotchController::kSiphonShrink * 0.6);
    const QImage shrinking = test::render(c.panel());
    test::saveSnapshot(shrinking, QStringLiteral("move-into-notch-shrinking"));
    const QRect midway = paintedBounds(shrinking);
    EXPECT_LT(midway.width(), pill.width());
    EXPECT_GT(midway.left(), bead.right()) << "still on its way";

    queue.advance(NotchController::kSiphonShrink * 0.35);
    const QImage nearBead = test::render(c.panel());
    test::saveSnapshot(nearBead, QStringLiteral("move-into-notch-near-bead"));
    const QRect late = paintedBounds(nearBead);
    EXPECT_LT(late.width(), midway.width()) << "smaller as it goes";
    EXPECT_LT(late.left(), midway.left());
    // Qt's y grows downward, so top is no more than 8 above the bead's top.
    EXPECT_GE(late.top(), bead.top() - 8) << "sinking towards the bead, below the top edge";

    queue.advance(NotchController::kSiphonShrink * 0.05 + 0.1);
    test::saveSnapshot(test::render(c.panel()), QStringLiteral("move-into-notch-growing"));
    settle();
    const QImage rest = test::render(c.panel());
    test::saveSnapshot(rest, QStringLiteral("move-into-notch-at-rest"));
    EXPECT_EQ(paintedBounds(rest), rest.rect());
}

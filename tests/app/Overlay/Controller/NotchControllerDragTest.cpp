/*
 * Checks how the notch controller drags its character. A drag starts from the root view's move
 * gesture. The pill then follows the pointer while a full-screen overlay lights the nearest drop
 * spot, and a release picks either a snap spot or a free place kept as fractions of the screen.
 * The fixture drives all of this through the harness's fake pointer: beginDrag places the pointer
 * and tells the model the gesture began, while dragTo and release send mouse events through the
 * pointer's monitor. The recording callbacks log what the application hears and in what order.
 * Each case checks the drag state, the panel frames and the overlay, then settles the queue to see
 * where the character comes to rest.
 */
#include "app/Overlay/Controller/ControllerHarness.h"

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "platform/Panels/Panel.h"

#include <QMouseEvent>

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brindo;
using namespace brindo::test;

namespace {

// Short names for the harness's empty-pill size and notch frame. Every expected pill frame below
// is built from them, so they must match what the controller lays out.
constexpr double kWidth = kEmptyWidth;
constexpr double kHeight = kRowHeight;
const Rect kNotch = kEmptyNotch;
// Where each spot's pill frame has its centre there.
const Point kNotchCentre{960, 1067.5};
// The middle spots share y 527.5, which is half of the 1055-tall desktop screen. That is why a
// drop at y 527.5 on a plain screen becomes a free fraction of 0.5.
const Point kTopLeftCentre{69, 1034.5};
const Point kTopRightCentre{1851, 1034.5};
const Point kLeftMiddleCentre{69, 527.5};
const Point kRightMiddleCentre{1851, 527.5};
const Point kBottomLeftCentre{69, 20.5};
const Point kBottomMiddleCentre{960, 20.5};
const Point kBottomRightCentre{1851, 20.5};

// Shifts a point by dx and dy. Drops aim a little off a spot's centre this way, so the
// nearest-spot rule chooses the spot rather than an exact hit.
Point offset(Point p, double dx, double dy)
{
    return Point{p.x + dx, p.y + dy};
}

class NotchControllerDrag : public ControllerHarness {
protected:
    // Builds the controller and hooks all three drag callbacks so that each appends a line to
    // events. The began and chosen hooks also snapshot controller state from inside the callback,
    // which shows what the application can already see at that moment. Returning true accepts the
    // placement; a case that wants a refusal replaces this hook.
    NotchController& makeRecording()
    {
        NotchController& c = make();
        c.onDragBegan = [this] {
            events.push_back("began");
            startingDuringBegan = controller->isStartingDrag();
            offsetDuringBegan = controller->dragOffset().has_value();
        };
        c.onPlacementChosen = [this](const GhostPlacement& p) {
            events.push_back("chosen " + p.saved().toStdString());
            chosenDuringCallback = controller->chosen;
            return true;
        };
        c.onDropped = [this](const GhostPlacement& p) { events.push_back("dropped " + p.saved().toStdString()); };
        return c;
    }

    // The root view's move gesture begins with the pointer at `at`.
    void beginDrag(Point at)
    {
        // The pointer must be placed before the model reports the gesture, because the controller
        // takes the grab offset from the pointer's location at that moment.
        pointer.setLocation(at);
        controller->model().onDragBegan();
    }
    // A left-button drag event reaches one of our windows with the pointer at
    // `at`; returns whether the monitor kept it from the window.
    bool dragTo(Point at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        pointer.setLocation(at);
        // Both positions are left empty, since the expected frames follow the fake pointer's
        // location. Passing no buttons sends a move without the button held, which stands for a
        // release no window saw.
        QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, buttons, Qt::NoModifier);
        return pointer.send(move);
    }
    // The button comes up at `at`: the monitor sees it first, then the root
    // view's gesture ends. Returns whether the monitor kept it from the window.
    bool release(Point at)
    {
        pointer.setLocation(at);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        // The monitor sees the release before the root view's gesture ends, matching the real
        // order. Whichever of the two finishes the drop, the other must report nothing more; the
        // drops case checks the event count after settling.
        const bool swallowed = pointer.send(up);
        controller->model().onDragEnded();
        return swallowed;
    }

    void expectNoDrag()
    {
        // Every trace of a drag must be gone: no grab offset, no origin, and no pointer monitor
        // left installed.
        EXPECT_FALSE(controller->dragOffset());
        EXPECT_FALSE(controller->dragOrigin());
        EXPECT_EQ(pointer.monitorCount(), 0) << "the drag's monitor is gone";
    }

    // Lines such as "began", "chosen topRight" and "dropped notch", in the order the application
    // heard them.
    std::vector<std::string> events;
    // Each starts at the opposite of what the first case expects. If a callback never ran, the
    // checks on these flags fail instead of passing by default.
    bool startingDuringBegan = false;
    bool offsetDuringBegan = true;
    // The controller's chosen placement as read inside onPlacementChosen. It proves the placement
    // was written before the application heard of it.
    std::optional<GhostPlacement> chosenDuringCallback;
};

} // namespace

TEST_F(NotchControllerDrag, aDragStartsAsAPillCentredOnTheRowWithTheSpotsShown)
{
    NotchController& c = makeRecording();
    c.setColorway(Colorway::mint);
    // Grabbed off-centre on the row in the notch.
    beginDrag(Point{930, 1060});

    EXPECT_EQ(events, std::vector<std::string>{"began"});
    EXPECT_TRUE(startingDuringBegan) << "the application's callback already sees a drag";
    EXPECT_FALSE(offsetDuringBegan) << "nothing has changed yet while it runs";
    EXPECT_FALSE(c.isStartingDrag());
    // The grab offset is the pointer less the origin: 930 - 899 = 31 and 1060 - 1055 = 5. The pill
    // keeps that relation to the pointer for the rest of the drag.
    EXPECT_EQ(c.dragOrigin(), (Point{899, 1055})) << "centred on the row's centre, not under the pointer";
    EXPECT_EQ(c.dragOffset(), (Point{31, 5}));
    EXPECT_EQ(c.compactFrame(), kNotch);
    EXPECT_EQ(c.panel().targetFrame(), kNotch);
    EXPECT_TRUE(c.model().isPill.peek());
    EXPECT_EQ(c.model().palette.peek(), palette(Colorway::mint, false));
    // While dragged, the pill no longer counts as shown in the notch, even though its frame is
    // still the notch frame.
    EXPECT_FALSE(c.shownInNotch);
    EXPECT_EQ(pointer.monitorCount(), 1);

    DragSpotsOverlay& overlay = c.overlay();
    EXPECT_TRUE(overlay.panel().isOrderedIn());
    EXPECT_EQ(overlay.panel().targetFrame(), desktopScreen().frame);
    // With the notch free, all eight spots are offered. The pill starts on the notch, so that spot
    // is lit before any move.
    EXPECT_EQ(c.dragSpots().size(), 8u);
    EXPECT_EQ(overlay.spots().size(), 8u);
    EXPECT_EQ(overlay.highlighted(), GhostSpot::notch) << "the pill sits on the notch spot";
}

TEST_F(NotchControllerDrag, aDragFromTheOpenListFoldsItEndsEditingAndCentresOnThePointer)
{
    store->add(QStringLiteral("write intro"), false);
    NotchController& c = makeRecording();
    openList();
    ASSERT_TRUE(c.windowIsExpanded());
    // A task is put into editing first, so the case can see the drag end it.
    const qint64 id = *store->state().tasks.front().id;
    c.model().actions.setEditing(EditTarget::task(id));
    ASSERT_TRUE(c.model().editing.peek());

    beginDrag(Point{960, 900});
    EXPECT_FALSE(c.windowIsExpanded());
    EXPECT_FALSE(c.model().isExpanded.peek());
    EXPECT_FALSE(c.model().editing.peek()) << "typing into the list ends";
    EXPECT_FALSE(c.panel().allowsKey());
    // Unlike a grab on the folded row, the pill folded from the open list is centred right under
    // the pointer at 960, 900.
    EXPECT_EQ(c.compactFrame().center(), (Point{960, 900})) << "the pill centres under the pointer";
    EXPECT_EQ(c.panel().targetFrame(), c.compactFrame());
}

TEST_F(NotchControllerDrag, noDragStartsWhileOneRunsOrTheAddFieldIsOpenOrWithoutAScreen)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    dragTo(Point{500, 500});
    const Rect during = c.compactFrame();
    // A second begin while the first drag is held is ignored: no new event, the same frame and
    // still one monitor.
    beginDrag(Point{100, 100});
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(c.compactFrame(), during);
    EXPECT_EQ(pointer.monitorCount(), 1);
    release(Point{500, 500});
    // Settling lets the first drop's move finish, so the next checks start from rest.
    settle();

    events.clear();
    // With the add field open, no drag may start at all.
    c.isInputOpen = true;
    beginDrag(c.compactFrame().center());
    EXPECT_TRUE(events.empty());
    expectNoDrag();
    c.isInputOpen = false;

    // With no screens there is nothing to drop onto, so no drag starts. The later release must
    // also find nothing to end.
    screens.setScreens({});
    beginDrag(c.compactFrame().center());
    EXPECT_TRUE(events.empty());
    expectNoDrag();
    release(Point{5, 5});
    EXPECT_TRUE(events.empty()) << "the gesture's end finds no drag";
}

TEST_F(NotchControllerDrag, thePillFollowsThePointerPastTheEdgesAndLightsTheNearestSpot)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    const Size size = c.panel().targetFrame().size();
    const NotchModel& m = c.model();
    // Kept to show that the drag moves only the panel and never the model's compact rect.
    const PanelRect modelRect = m.compactRect.peek();

    struct Step {
        const char* name;
        Point pointer;
        std::optional<GhostSpot> lit;
    };
    // Distances are from the pointer, which is the pill's centre because the grab was at the notch
    // centre. {200, 20} is about 131 from the bottom-left centre {69, 20.5} and still lights it.
    // The bottom-middle spot lights at 159 away but not at 161. A point past the screen's corner
    // lights nothing.
    const Step steps[] = {
        {"far from every spot nothing is lit", Point{600, 600}, std::nullopt},
        {"near the bottom left", offset(kBottomLeftCentre, 100, 40), GhostSpot::bottomLeft},
        {"past the screen's bottom-left corner", Point{-200, -100}, std::nullopt},
        {"131 from the bottom left", Point{200, 20}, GhostSpot::bottomLeft},
        {"159 from the bottom middle", offset(kBottomMiddleCentre, -159, 0), GhostSpot::bottomMiddle},
        {"161 from it", offset(kBottomMiddleCentre, -161, 0), std::nullopt},
        {"back on the notch", kNotchCentre, GhostSpot::notch},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(dragTo(step.pointer)) << "the drag's moves reach no window";
        // The pill is centred on the pointer even past the screen's edge. For example, {-200,
        // -100} gives the origin -200 - kWidth / 2, -100 - kHeight / 2, with no clamping during
        // the drag.
        const Rect expected(step.pointer.x - kWidth / 2, step.pointer.y - kHeight / 2, size.width, size.height);
        EXPECT_EQ(c.panel().targetFrame(), expected);
        EXPECT_EQ(c.panel().frame(), expected) << "the window moves at once";
        EXPECT_EQ(c.compactFrame(), expected);
        EXPECT_EQ(c.dragOrigin(), expected.origin());
        EXPECT_EQ(m.compactRect.peek(), modelRect) << "the model does not change";
        EXPECT_EQ(c.overlay().highlighted(), step.lit);
    }
}

// Drops onto every spot and onto free places: the placement chosen, what the
// application hears and in which order, and where the character comes to rest.
TEST_F(NotchControllerDrag, dropsChooseTheSnapSpotOrAFreePlace)
{
    struct Case {
        const char* name;
        Point centre;
        // dockedScreen leaves a 48-point strip below the visible frame. fullScreen says an
        // application covers the screen, and the cases show that the strip is then not kept clear.
        bool dockedScreen;
        bool fullScreen;
        bool notchTaken;
        GhostPlacement chosen;
        // Right after the drop.
        bool isMoving;
        Rect final;
    };
    const auto spot = [](GhostSpot s) { return GhostPlacement::spot(s); };
    // Most spot drops land 30 across and 20 off in y from a spot's centre, which is close enough
    // for the nearest spot to win.
    const Point nearby(30, -20);
    const auto near = [&](Point p) { return offset(p, nearby.x, nearby.y); };
    // Worked numbers: {480, 527.5} on the 1920 by 1055 screen is free(480 / 1920, 527.5 / 1055) =
    // (0.25, 0.5), and its frame origin is 480 - 61 = 419 and 527.5 - 12.5 = 515. Above the dock,
    // fractions are taken of the visible area starting at y 48 and 1007 tall: (551.5 - 48) / 1007
    // = 0.5, origin 539. Points past the screen clamp to 0 or 1 and rest where the corner spot
    // does. With the notch taken, a drop by it is free(990 / 1920, 1047.5 / 1055).
    const std::vector<Case> cases = {
        {"back onto the notch", near(kNotchCentre), false, false, false, GhostPlacement(), true, kNotch},
        {"top left", near(kTopLeftCentre), false, false, false, spot(GhostSpot::topLeft), false,
            Rect(8, 1022, kWidth, kHeight)},
        {"top right", near(kTopRightCentre), false, false, false, spot(GhostSpot::topRight), false,
            Rect(1790, 1022, kWidth, kHeight)},
        {"left middle", near(kLeftMiddleCentre), false, false, false, spot(GhostSpot::leftMiddle), false,
            Rect(8, 515, kWidth, kHeight)},
        {"right middle", near(kRightMiddleCentre), false, false, false, spot(GhostSpot::rightMiddle), false,
            Rect(1790, 515, kWidth, kHeight)},
        {"bottom left", offset(kBottomLeftCentre, 30, 20), false, false, false, spot(GhostSpot::bottomLeft), false,
            Rect(8, 8, kWidth, kHeight)},
        {"bottom middle", offset(kBottomMiddleCentre, 30, 20), false, false, false, spot(GhostSpot::bottomMiddle),
            false, Rect(899, 8, kWidth, kHeight)},
        {"bottom right", offset(kBottomRightCentre, -30, 20), false, false, false, spot(GhostSpot::bottomRight),
            false, Rect(1790, 8, kWidth, kHeight)},
        {"a free place", Point{480, 527.5}, false, false, false, GhostPlacement::free(0.25, 0.5), false,
            Rect(419, 515, kWidth, kHeight)},
        {"past the bottom-right corner: fractions clamped", Point{2500, -300}, false, false, false,
            GhostPlacement::free(1, 0), false, Rect(1790, 8, kWidth, kHeight)},
        {"past the top-left corner: fractions clamped", Point{-400, 1500}, false, false, false,
            GhostPlacement::free(0, 1), false, Rect(8, 1022, kWidth, kHeight)},
        {"above a dock, bottom left sits on it", offset(kBottomLeftCentre, 0, 20), true, false, false,
            spot(GhostSpot::bottomLeft), false, Rect(8, 56, kWidth, kHeight)},
        {"a full-screen application in front: bottom left at the screen's edge", offset(kBottomLeftCentre, 0, 20),
            true, true, false, spot(GhostSpot::bottomLeft), false, Rect(8, 8, kWidth, kHeight)},
        {"above a dock, a free place is a fraction of the area above it", Point{960, 551.5}, true, false, false,
            GhostPlacement::free(0.5, 0.5), false, Rect(899, 539, kWidth, kHeight)},
        {"a full-screen application in front: of the area down to the edge", Point{960, 527.5}, true, true, false,
            GhostPlacement::free(0.5, 0.5), false, Rect(899, 515, kWidth, kHeight)},
        {"the notch taken: near it is a free place", near(kNotchCentre), false, false, true,
            GhostPlacement::free(990.0 / 1920, 1047.5 / 1055), false, Rect(929, 1022, kWidth, kHeight)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case builds a fresh screen and controller and resets the controller at the end, so
        // no placement carries from one case to the next.
        Screen screen = desktopScreen();
        if (k.dockedScreen) {
            screen.visibleFrame = Rect(0, 48, 1920, 1007);
        }
        screens.setScreens({screen});
        NotchController& c = makeRecording();
        c.setFullScreenAppInFront(k.fullScreen);
        if (k.notchTaken) {
            c.setNotchTaken(true);
        }
        settle();
        // The placement before the drag. A drop onto it raises no "chosen" event, as in the notch
        // case, where the default placement is already the chosen one.
        const GhostPlacement before = c.chosen;
        visibleFrames.clear();
        events.clear();
        chosenDuringCallback.reset();

        beginDrag(c.compactFrame().center());
        // A taken notch drops its own spot, leaving seven of the eight.
        EXPECT_EQ(c.dragSpots().size(), k.notchTaken ? 7u : 8u);
        dragTo(k.centre);
        EXPECT_FALSE(release(k.centre)) << "the release still reaches the window";

        EXPECT_EQ(c.chosen, k.chosen);
        expectNoDrag();
        // Right after the release, only the drop back onto the notch reports a move still running
        // in this table.
        EXPECT_EQ(c.isMoving(), k.isMoving);
        // shownInNotch is true only for a notch drop while the notch is free.
        EXPECT_EQ(c.shownInNotch, k.chosen.isNotch() && !k.notchTaken);
        // After any drop, the list must not open until the pointer has left once; the case near
        // the end of this file checks that.
        EXPECT_TRUE(NotchControllerTestAccess::suppressesExpand(c));
        std::vector<std::string> expected = {"began"};
        if (k.chosen != before) {
            expected.push_back("chosen " + k.chosen.saved().toStdString());
            EXPECT_EQ(chosenDuringCallback, k.chosen) << "written before the application hears of it";
        }
        expected.push_back("dropped " + k.chosen.saved().toStdString());
        EXPECT_EQ(events, expected);

        // Once settled, the move has landed, the overlay has faded out, and no timer or ticking is
        // left behind.
        settle();
        EXPECT_EQ(c.compactFrame(), k.final);
        EXPECT_EQ(c.panel().frame(), k.final);
        EXPECT_EQ(visibleFrames.back(), k.final);
        EXPECT_FALSE(c.isMoving());
        EXPECT_FALSE(c.overlay().panel().isOrderedIn()) << "the drop targets faded out";
        EXPECT_FALSE(driver.isTicking()) << "nothing ticks once the drop has settled";
        EXPECT_EQ(queue.pendingTimedCount(), 0);
        EXPECT_EQ(events.size(), expected.size()) << "the gesture's own end reported nothing more";
        controller.reset();
    }
}

TEST_F(NotchControllerDrag, aDropOntoTheChosenSpotMovesBackWithoutChoosingAgain)
{
    NotchController& c = makeRecording();
    // The spot is set directly and laid out, so the drop onto the same spot is no new choice and
    // raises only "dropped".
    c.chosen = GhostPlacement::spot(GhostSpot::topRight);
    c.shownInNotch = false;
    c.relayout();
    settle();
    const Rect home = c.compactFrame();
    events.clear();

    beginDrag(home.center());
    // 140 across and 40 off in y from the top-right centre is still nearest that spot.
    dragTo(offset(kTopRightCentre, -140, -40));
    release(offset(kTopRightCentre, -140, -40));
    EXPECT_EQ(events, (std::vector<std::string>{"began", "dropped topRight"}));
    EXPECT_NE(c.panel().frame(), home) << "it flies back from the drop point";
    EXPECT_EQ(c.panel().targetFrame(), home);
    settle();
    EXPECT_EQ(c.panel().frame(), home);
}

// A place the application could not keep is not taken: the character goes
// back to where it was, by the move a drop there would make.
TEST_F(NotchControllerDrag, aPlaceTheApplicationCouldNotKeepIsNotTakenAndTheCharacterGoesBack)
{
    struct Case {
        const char* name;
        GhostPlacement home;
        Point dropAt;
    };
    const std::vector<Case> cases = {
        {"from a spot: it flies back", GhostPlacement::spot(GhostSpot::topRight), offset(kBottomLeftCentre, 30, 20)},
        {"from the notch: it goes back into the notch", GhostPlacement(), offset(kTopLeftCentre, 30, -20)},
        {"from a free place", GhostPlacement::free(0.25, 0.5), offset(kRightMiddleCentre, -30, 20)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NotchController& c = makeRecording();
        // Every placement is refused. The controller must keep its old one, and the drop report
        // names the old placement, not the refused one.
        c.onPlacementChosen = [this](const GhostPlacement& p) {
            events.push_back("chosen " + p.saved().toStdString());
            return false;
        };
        c.chosen = k.home;
        c.shownInNotch = k.home.isNotch();
        c.relayout();
        settle();
        const Rect home = c.compactFrame();
        events.clear();

        beginDrag(home.center());
        dragTo(k.dropAt);
        release(k.dropAt);
        EXPECT_EQ(c.chosen, k.home);
        EXPECT_EQ(c.shownInNotch, k.home.isNotch());
        // The three events are began, the refused "chosen" and then "dropped" with the home
        // placement.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[2], "dropped " + k.home.saved().toStdString()) << "the drop ends where the character goes";
        EXPECT_NE(c.panel().frame(), home) << "it moves back from the drop point";
        settle();
        EXPECT_FALSE(c.isMoving());
        EXPECT_EQ(c.compactFrame(), home);
        EXPECT_EQ(c.panel().frame(), home);
        controller.reset();
    }
}

TEST_F(NotchControllerDrag, aReleaseNeverSeenStillEndsTheDrag)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    dragTo(Point{480, 527.5});
    // The button came up where no window of ours heard it; the next move
    // comes without it.
    EXPECT_FALSE(dragTo(Point{490, 527.5}, Qt::NoButton));
    expectNoDrag();
    // The last move seen with the button held decides the drop. {480, 527.5} is free(0.25, 0.5),
    // and the saved form prints four decimals.
    EXPECT_EQ(c.chosen, GhostPlacement::free(0.25, 0.5));
    EXPECT_EQ(events.back(), "dropped free:0.2500,0.5000");
}

TEST_F(NotchControllerDrag, aDropWithoutAnyScreenStillEndsTheDrag)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    dragTo(Point{480, 527.5});
    const Rect where = c.panel().targetFrame();
    // The screens vanish after the last move. The release must still clean up but report no drop.
    screens.setScreens({});

    release(Point{480, 527.5});
    expectNoDrag();
    EXPECT_EQ(c.chosen, GhostPlacement()) << "nothing was chosen";
    EXPECT_EQ(events, std::vector<std::string>{"began"}) << "no drop to report";
    EXPECT_EQ(c.panel().targetFrame(), where) << "the character stays where it was let go";
    settle();
    EXPECT_FALSE(c.overlay().panel().isOrderedIn());
    EXPECT_FALSE(driver.isTicking());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    EXPECT_FALSE(dragTo(Point{600, 600})) << "later moves reach the windows";

    // The next drag works as ever once a screen is back.
    screens.setScreens({desktopScreen()});
    EXPECT_EQ(c.compactFrame(), kNotch) << "the screen change lays it out at its placement";
    beginDrag(kNotchCentre);
    EXPECT_TRUE(c.dragOffset());
    release(kNotchCentre);
    expectNoDrag();
    EXPECT_EQ(events.back(), "dropped notch");
}

// The displays change during a drag: the pill stays under the pointer, the
// overlay covers the screen the character is on now with that screen's
// spots, and a drop lands on it.
TEST_F(NotchControllerDrag, aChangeOfScreensDuringADragOffersTheSpotsOfTheScreenAsItIsNow)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    const Point held{480, 527.5};
    dragTo(held);
    // The grab offset must survive the screen change, so the pill stays under the pointer.
    const Point offsetInPill = *c.dragOffset();
    // A smaller plain screen replaces the desktop one; the spots and the overlay frame must follow
    // it.
    const Screen small = FakeScreens::plainScreen(Rect(0, 0, 1280, 720), 25, QStringLiteral("small"));
    screens.setScreens({small});

    ASSERT_TRUE(c.dragOffset());
    EXPECT_EQ(c.compactFrame().origin(), (Point{held.x - offsetInPill.x, held.y - offsetInPill.y}));
    EXPECT_EQ(c.panel().targetFrame(), c.compactFrame());
    EXPECT_EQ(c.dragSpots(), c.spotFrames(small));
    DragSpotsOverlay& overlay = c.overlay();
    EXPECT_TRUE(overlay.panel().isOrderedIn());
    EXPECT_EQ(overlay.panel().targetFrame(), small.frame);
    ASSERT_EQ(overlay.spots().size(), c.dragSpots().size());
    for (size_t i = 0; i < overlay.spots().size(); ++i) {
        // The overlay's spots are the controller's spot frames turned into the overlay panel's own
        // space for the new screen.
        EXPECT_EQ(overlay.spots()[i].second, toPanelSpace(c.dragSpots()[i].second, small.frame));
    }

    const auto bottomRight = std::find_if(c.dragSpots().begin(), c.dragSpots().end(),
        [](const GhostPlacement::SpotFrame& spot) { return spot.first == GhostSpot::bottomRight; });
    ASSERT_NE(bottomRight, c.dragSpots().end());
    const Rect target = bottomRight->second;
    const Rect pill = c.compactFrame();
    // Aim the pointer so the pill's centre lands on the spot's centre: pointer = spot centre +
    // grab offset - half the pill.
    dragTo(offset(target.center(), offsetInPill.x - pill.w() / 2, offsetInPill.y - pill.h() / 2));
    EXPECT_EQ(overlay.highlighted(), GhostSpot::bottomRight);
    release(pointer.location());
    settle();
    EXPECT_EQ(c.chosen, GhostPlacement::spot(GhostSpot::bottomRight));
    // Once settled, the pill takes the spot's frame exactly.
    EXPECT_EQ(c.compactFrame(), target);
    EXPECT_FALSE(overlay.panel().isOrderedIn());
}

TEST_F(NotchControllerDrag, afterADropTheListOpensOnlyOnceThePointerLeftAndCameBack)
{
    NotchController& c = makeRecording();
    beginDrag(kNotchCentre);
    release(kNotchCentre);
    settle();
    // Right after a drop, a full second of hovering still opens nothing.
    hover(true);
    queue.advance(1);
    EXPECT_FALSE(c.windowIsExpanded());
    // Leaving once clears that hold, so the next hover opens the list.
    hover(false);
    settle();
    openList();
    EXPECT_TRUE(c.windowIsExpanded());
}

// The root view's own gesture drives the drag: a press that travels 4 points starts it.
TEST_F(NotchControllerDrag, theRootViewsMoveGestureStartsAndEndsTheDrag)
{
    NotchController& c = makeRecording();
    NotchRootView& root = c.rootView();
    const QPointF local(30, 10);
    const QPointF global(930, 15);
    pointer.setLocation(Point{930, 1065});
    // The events go straight to the root view, so this case exercises its own gesture rather than
    // the fixture's beginDrag shortcut.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &press);
    QMouseEvent nudge(QEvent::MouseMove, local + QPointF(3, 0), global + QPointF(3, 0), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &nudge);
    EXPECT_FALSE(c.dragOffset()) << "3 points is no move yet";
    QMouseEvent move(QEvent::MouseMove, local + QPointF(0, 4), global + QPointF(0, 4), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &move);
    ASSERT_TRUE(c.dragOffset());

    // The pointer never left the notch, so the release drops the pill back there and reports
    // "dropped notch" with no "chosen" before it.
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &up);
    expectNoDrag();
    EXPECT_EQ(events, (std::vector<std::string>{"began", "dropped notch"}));
}

// A drag starts from the character: its drop targets get ready once the
// pointer first comes onto it, so their first show costs the drag nothing.
TEST_F(NotchControllerDrag, theDropTargetsGetReadyWhenThePointerFirstComesOntoTheCharacter)
{
    NotchController& c = makeRecording();
    settle();
    // Nothing is prepared at first; preparing waits for the first hover.
    EXPECT_FALSE(c.overlay().isPrepared());
    hover(true);
    EXPECT_FALSE(c.overlay().isPrepared()) << "not within the hover's own handling";
    // Running the queued work prepares the overlay, sized to the screen but still hidden.
    queue.runUntilIdle();
    ASSERT_TRUE(c.overlay().isPrepared());
    EXPECT_FALSE(c.overlay().panel().isOrderedIn()) << "nothing shows";
    EXPECT_EQ(c.overlay().panel().targetFrame(), desktopScreen().frame);

    beginDrag(c.compactFrame().center());
    EXPECT_TRUE(c.overlay().panel().isOrderedIn());
    release(c.compactFrame().center());
}

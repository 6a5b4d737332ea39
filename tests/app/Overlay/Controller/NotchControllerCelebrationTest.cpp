/*
 * Tests the celebration the notch controller plays when the current task is finished, along with
 * the check-in hop, row flashes and colour scheme changes. Each test builds a controller over the
 * harness's in-memory store and drives virtual time through the manual queue. runTurn runs one
 * pass, advance moves the clock and fires due timers, and settle drains everything. Private
 * celebration state is read through NotchControllerTestAccess, and most scenarios end by checking
 * that no animation or timer is left running.
 */
#include "app/Overlay/Controller/ControllerHarness.h"

#include "app/Overlay/Views/GhostView.h"

#include <gtest/gtest.h>

using namespace brindo;
using namespace brindo::test;

namespace {

class NotchControllerCelebration : public ControllerHarness {
protected:
    // Nothing moves and nothing of the celebrations waits; a focused face
    // keeps its one wait for the next blink.
    void expectAtRest()
    {
        EXPECT_FALSE(driver.isTicking()) << "the animation driver stops once nothing moves";
        // A focused face with motion on keeps one timer for its next blink, so exactly one pending
        // timed step is allowed in that case.
        const bool blinks = controller->model().faceState.peek() == FaceState::focused && !ReduceMotion::isOn();
        EXPECT_EQ(queue.pendingTimedCount(), blinks ? 1 : 0) << "no timer keeps firing at rest";
        EXPECT_EQ(queue.pendingTurnCount(), 0);
    }

    // Task ids by position in the store's task list; at() throws when the index is out of range.
    qint64 idOf(int index) const { return *store->state().tasks.at(index).id; }
};

} // namespace

// Finishing the current task: the finished title stays struck through with
// the happy face for a second, then the next content shows, and 0.6 s later
// the face follows it.
TEST_F(NotchControllerCelebration, finishingTheCurrentTaskCelebratesThenShowsWhatComesNext)
{
    struct Case {
        const char* name;
        bool secondTask;
        bool reduceMotion;
        GhostContent next;
        FaceState nextFace;
    };
    const Case cases[] = {
        {"another task waits", true, false, GhostContent::task(QStringLiteral("reply to emails")),
            FaceState::focused},
        {"that was the last one", false, false, GhostContent::allDone(), FaceState::done},
        {"reduced motion: the same without hops", true, true,
            GhostContent::task(QStringLiteral("reply to emails")), FaceState::focused},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh store. The previous case's controller was already reset, so
        // nothing still uses the store being replaced.
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
            [this] { return queue.now(); });
        store->add(QStringLiteral("write intro"), false);
        if (k.secondTask) {
            store->add(QStringLiteral("reply to emails"), false);
        }
        ReduceMotion::setOverride(k.reduceMotion);
        NotchController& c = make();
        NotchModel& m = c.model();
        const GhostContent finished = GhostContent::task(QStringLiteral("write intro"));
        bool hopped = false;
        // Latches true if any change ever shows the hop, because the flag is back to false before
        // the final checks.
        const Subscription watchHop = m.faceHop.subscribe([&] { hopped = hopped || m.faceHop.peek(); });

        ASSERT_TRUE(store->completeCurrent());
        // The first turn only notices the finish: the title is held, but the face and the
        // strike-through wait for the next turn.
        queue.runTurn();
        EXPECT_TRUE(NotchControllerTestAccess::isCelebrating(c));
        EXPECT_EQ(m.content.peek(), finished) << "the pass that noticed it keeps the finished title";
        EXPECT_EQ(m.faceState.peek(), FaceState::focused);
        EXPECT_FALSE(m.isStruck.peek());

        queue.runTurn();
        EXPECT_EQ(m.faceState.peek(), FaceState::done);
        EXPECT_EQ(m.faceHop.peek(), !k.reduceMotion);
        EXPECT_TRUE(m.isStruck.peek());

        // Layout passes meanwhile keep the held title and the happy face.
        c.relayout();
        EXPECT_EQ(m.content.peek(), finished);
        EXPECT_EQ(m.faceState.peek(), FaceState::done);

        // At 0.1 s the hop is still on; by 0.2 s it has ended.
        queue.advance(0.1);
        EXPECT_EQ(m.faceHop.peek(), !k.reduceMotion);
        queue.advance(0.1);
        EXPECT_FALSE(m.faceHop.peek()) << "the hop ends at 0.15 s";
        // At 0.9 s the finished title is still held and struck.
        queue.advance(0.7);
        EXPECT_EQ(m.content.peek(), finished);
        EXPECT_TRUE(m.isStruck.peek());

        // At 1.1 s the hold has been released, but the face stays happy until 1.6 s.
        queue.advance(0.2);
        EXPECT_EQ(m.content.peek(), k.next) << "released at 1 s";
        EXPECT_FALSE(m.isStruck.peek());
        EXPECT_FALSE(NotchControllerTestAccess::heldContent(c));
        EXPECT_EQ(m.faceState.peek(), FaceState::done) << "the face waits";
        // The compact frame already fits the next content: its text wing plus the 32-point face
        // wing.
        EXPECT_EQ(c.compactFrame().w(), GhostView::textWingWidth(k.next, measurer) + 32);

        // At 1.5 s the celebration still runs; by 1.7 s it is over.
        queue.advance(0.4);
        EXPECT_TRUE(NotchControllerTestAccess::isCelebrating(c));
        queue.advance(0.2);
        EXPECT_FALSE(NotchControllerTestAccess::isCelebrating(c)) << "over at 1.6 s";
        EXPECT_EQ(m.faceState.peek(), k.nextFace);
        EXPECT_EQ(hopped, !k.reduceMotion);

        settle();
        expectAtRest();
        // Dropped before the next case replaces the store it was built on.
        controller.reset();
    }
}

TEST_F(NotchControllerCelebration, onlyTheTaskThatWasCurrentCelebrates)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // None of these finishes the current task through completeCurrent, so none of them may start a
    // celebration.
    const Case cases[] = {
        {"finishing a task that is not the current one", [this] { store->setDone(true, idOf(1)); }},
        {"deleting the current task", [this] { store->deleteTask(idOf(0)); }},
        {"making another task current", [this] { store->makeCurrent(idOf(1)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
            [this] { return queue.now(); });
        store->add(QStringLiteral("write intro"), false);
        store->add(QStringLiteral("reply to emails"), false);
        NotchController& c = make();
        k.change();
        queue.runUntilIdle();
        EXPECT_FALSE(NotchControllerTestAccess::isCelebrating(c));
        EXPECT_FALSE(c.model().isStruck.peek());
        expectAtRest();
        controller.reset();
    }
}

TEST_F(NotchControllerCelebration, theFirstPassNeverCelebrates)
{
    store->add(QStringLiteral("write intro"), false);
    ASSERT_TRUE(store->completeCurrent());
    // The controller starts with the task already finished, so it has no earlier state to compare
    // with and simply shows the done face.
    NotchController& c = make();
    queue.runUntilIdle();
    EXPECT_FALSE(NotchControllerTestAccess::isCelebrating(c));
    EXPECT_EQ(c.model().faceState.peek(), FaceState::done);
}

TEST_F(NotchControllerCelebration, aTaskFinishedDuringACelebrationStartsNoneButIsFollowed)
{
    store->add(QStringLiteral("write intro"), false);
    store->add(QStringLiteral("reply to emails"), false);
    store->add(QStringLiteral("stretch"), false);
    NotchController& c = make();
    NotchModel& m = c.model();
    ASSERT_TRUE(store->completeCurrent());
    queue.runUntilIdle();
    ASSERT_TRUE(NotchControllerTestAccess::isCelebrating(c));

    // Half a second into the first celebration, finishing "reply to emails" starts no second one.
    queue.advance(0.5);
    ASSERT_TRUE(store->completeCurrent());
    queue.runUntilIdle();
    EXPECT_EQ(m.content.peek(), GhostContent::task(QStringLiteral("write intro"))) << "the first one's title holds";
    // By 2.5 s everything is over, and the content has moved past both finished tasks to
    // "stretch".
    queue.advance(2);
    EXPECT_FALSE(NotchControllerTestAccess::isCelebrating(c));
    EXPECT_EQ(m.content.peek(), GhostContent::task(QStringLiteral("stretch")));

    // The current task moved on to "stretch" meanwhile: finishing it celebrates.
    ASSERT_TRUE(store->completeCurrent());
    queue.runUntilIdle();
    EXPECT_TRUE(NotchControllerTestAccess::isCelebrating(c));
    EXPECT_EQ(m.content.peek(), GhostContent::task(QStringLiteral("stretch")));
    settle();
    expectAtRest();
}

TEST_F(NotchControllerCelebration, theCheckInHopHopsTwice)
{
    NotchController& c = make();
    NotchModel& m = c.model();
    std::vector<std::pair<double, bool>> hops;
    const Subscription watch = m.faceHop.subscribe([&] { hops.emplace_back(queue.monotonicSeconds(), m.faceHop.peek()); });
    const double start = queue.monotonicSeconds();
    c.playCheckInHop();
    settle();
    ASSERT_EQ(hops.size(), 4u);
    // Two hops of 0.15 s with 0.2 s between them: on at 0, off at 0.15, on at 0.35, off at 0.5.
    const double times[] = {0, 0.15, 0.35, 0.5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(hops[i].first - start, times[i], 1e-9);
        EXPECT_EQ(hops[i].second, i % 2 == 0);
    }
    expectAtRest();

    hops.clear();
    ReduceMotion::setOverride(true);
    c.playCheckInHop();
    // With reduced motion nothing is scheduled and the hop flag never changes.
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    settle();
    EXPECT_TRUE(hops.empty());
}

TEST_F(NotchControllerCelebration, aFlashLightsTheRowsFor1point2Seconds)
{
    struct Case {
        const char* name;
        QSet<qint64> first;
        std::optional<QSet<qint64>> second; // 0.5 s later
        // What is lit just before 1.2 s, just after, just before 1.7 s and after it.
        QSet<qint64> before12;
        QSet<qint64> after12;
        QSet<qint64> after17;
    };
    // A flash stays lit for 1.2 s after its call. A different set flashed at 0.5 s replaces the
    // first and stays until 1.7 s. Flashing the same set again does not move its end.
    const Case cases[] = {
        {"an empty set changes nothing", {}, std::nullopt, {}, {}, {}},
        {"one flash", {4}, std::nullopt, {4}, {}, {}},
        {"a second, different flash keeps its rows until its own time", {4}, QSet<qint64>{7, 8}, {7, 8}, {7, 8}, {}},
        {"the same set twice clears at the first time", {4}, QSet<qint64>{4}, {4}, {}, {}},
    };
    NotchController& c = make();
    NotchModel& m = c.model();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int changes = 0;
        // The subscription ends with each loop round, so changes counts only this case.
        const Subscription watch = m.flashingIDs.subscribe([&] { ++changes; });
        c.flash(k.first);
        if (k.first.isEmpty()) {
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(queue.pendingTimedCount(), 0);
        }
        queue.advance(0.5);
        if (k.second) {
            c.flash(*k.second);
        }
        // Checks at 1.19 s, 1.21 s and 1.71 s after the first flash.
        queue.advance(0.69);
        EXPECT_EQ(m.flashingIDs.peek(), k.before12);
        queue.advance(0.02);
        EXPECT_EQ(m.flashingIDs.peek(), k.after12);
        queue.advance(0.5);
        EXPECT_EQ(m.flashingIDs.peek(), k.after17);
        settle();
        expectAtRest();
    }
}

TEST_F(NotchControllerCelebration, aNewSchemeCrossFadesUnlessMotionIsReduced)
{
    NotchController& c = make();
    NotchModel& m = c.model();
    // Away from the notch, where every scheme has its own fill.
    c.chosen = GhostPlacement::spot(GhostSpot::topLeft);
    c.shownInNotch = false;
    c.relayout();
    // Cleared so that only frames reported by the colour change are counted.
    visibleFrames.clear();
    c.setColorway(Colorway::mint);
    EXPECT_EQ(m.palette.peek(), palette(Colorway::mint, false));
    EXPECT_EQ(visibleFrames.size(), 1u);
    EXPECT_TRUE(driver.isTicking()) << "the colours cross-fade";
    settle();
    expectAtRest();

    ReduceMotion::setOverride(true);
    c.setColorway(Colorway::lavender);
    EXPECT_EQ(m.palette.peek(), palette(Colorway::lavender, false));
    EXPECT_FALSE(driver.isTicking()) << "at once";
    c.setColorway(Colorway::lavender);
    // One frame from mint and one from lavender; repeating lavender adds none.
    EXPECT_EQ(visibleFrames.size(), 2u) << "the same scheme lays nothing out";
}

/*
 * Tests NotchRootView in two ways. The static functions background, rowY, listFrame, ghost and
 * listFields are checked against a NotchModel filled by hand, with case tables for corner radii,
 * list placement and timer states. The widget tests build a root over the fixture's model on a
 * manual queue, then send mouse events, write model fields inside and outside withAnimation, and
 * advance the queue. They check how the root takes writes up, moves and fades the list, reports
 * drags through the model's onDragBegan and onDragEnded, refreshes the timed row and limits
 * repainting.
 */
#include "app/Overlay/Panels/NotchRootView.h"

#include "app/Character/FaceView.h"
#include "app/Overlay/PanelHarness.h"
#include "app/Overlay/Rows/AddTaskRow.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/SwatchRow.h"
#include "app/Overlay/Views/TimerRingView.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Animation/Transaction.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <ostream>

namespace brindo {
// gtest finds PrintTo by argument-dependent lookup in the type's namespace, so these overloads
// make a failed EXPECT_EQ print rect and radii instead of raw bytes.
inline void PrintTo(const NotchRootView::Background& b, std::ostream* out)
{
    *out << "rect (" << b.rect.x << ", " << b.rect.y << ", " << b.rect.width << ", " << b.rect.height << ") top "
         << b.topRadius << " bottom " << b.bottomRadius;
}
inline void PrintTo(const PanelRect& r, std::ostream* out)
{
    *out << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
} // namespace brindo

using namespace brindo;

namespace {

// The model's shape-related fields; everything else stays at its default.
struct Shape {
    // Defaults are empty rects and false flags, so each case names only what it changes, using
    // designated initialisers.
    PanelRect compact{};
    std::optional<PanelRect> input{};
    PanelRect expanded{};
    bool isExpanded = false;
    bool isPill = false;
    bool flatBottom = false;
    bool opensUp = false;

    // Writes the seven shape fields; the rest of the model keeps its defaults.
    void applyTo(NotchModel& model) const
    {
        model.compactRect.set(compact);
        model.inputRect.set(input);
        model.expandedRect.set(expanded);
        model.isExpanded.set(isExpanded);
        model.isPill.set(isPill);
        model.flatBottom.set(flatBottom);
        model.opensUp.set(opensUp);
    }
};

const PanelRect kNotchRow(0, 0, 182, 25);   // half side 12.5
const PanelRect kPillRow(0, 0, 380, 40);    // half side 20
const PanelRect kInputBelow(0, 40, 380, 36);
const PanelRect kList(0, 0, 380, 300);

} // namespace

TEST(NotchRootView, backgroundCornersByForm)
{
    struct Case {
        const char* name;
        Shape shape;
        NotchRootView::Background background;
    };
    // Rules the table pins down: a pill's radius is 16 but never more than half the shape's height
    // (12.5 for the 25-high row, 3 for a 6-high sliver). The side that meets the notch is square,
    // and a flat bottom squares the side facing the field. An open field joins its rect to the row
    // and rounds the open side by 10. Expanded uses the list rect alone with 18 on its open side,
    // and opening up swaps which side is which.
    const Case cases[] = {
        {"in the notch: square top, 10 below", {.compact = kNotchRow}, {kNotchRow, 0, 10}},
        {"a low pill: every corner cut to half its height", {.compact = kNotchRow, .isPill = true},
            {kNotchRow, 12.5, 12.5}},
        {"a pill", {.compact = kPillRow, .isPill = true}, {kPillRow, 16, 16}},
        {"flat bottom in the notch", {.compact = kNotchRow, .flatBottom = true}, {kNotchRow, 0, 0}},
        {"flat bottom of a pill keeps its attached corners", {.compact = kPillRow, .isPill = true, .flatBottom = true},
            {kPillRow, 16, 0}},
        {"add field open: row and field together, 10 on the open side",
            {.compact = kPillRow, .input = kInputBelow, .isPill = true, .flatBottom = true},
            {PanelRect(0, 0, 380, 76), 16, 10}},
        {"add field open in the notch", {.compact = kNotchRow, .input = PanelRect(0, 25, 182, 36)},
            {PanelRect(0, 0, 182, 61), 0, 10}},
        {"expanded: the list's rectangle alone, 18",
            {.compact = kNotchRow, .input = PanelRect(0, 25, 182, 36), .expanded = kList, .isExpanded = true},
            {kList, 0, 18}},
        {"expanded pill", {.compact = kPillRow, .expanded = kList, .isExpanded = true, .isPill = true},
            {kList, 16, 18}},
        {"a pill opening upwards", {.compact = kPillRow, .isPill = true, .opensUp = true}, {kPillRow, 16, 16}},
        {"a flat pill opening upwards: the top is open",
            {.compact = kPillRow, .isPill = true, .flatBottom = true, .opensUp = true}, {kPillRow, 0, 16}},
        {"add field above: open corners on top",
            {.compact = PanelRect(0, 36, 380, 40), .input = PanelRect(0, 0, 380, 36), .isPill = true,
                .flatBottom = true, .opensUp = true},
            {PanelRect(0, 0, 380, 76), 10, 16}},
        {"expanded upwards",
            {.compact = PanelRect(0, 260, 380, 40), .expanded = kList, .isExpanded = true, .isPill = true,
                .opensUp = true},
            {kList, 18, 16}},
        {"a sliver cuts every radius",
            {.compact = kNotchRow, .expanded = PanelRect(0, 0, 380, 6), .isExpanded = true, .isPill = true},
            {PanelRect(0, 0, 380, 6), 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        c.shape.applyTo(model);
        EXPECT_EQ(NotchRootView::background(model), c.background);
    }
}

TEST(NotchRootView, listLiesBelowTheRowWhicheverWayItOpens)
{
    struct Case {
        const char* name;
        Shape shape;
        double rowY;
        PanelRect list;
    };
    // rowY is 0 whenever expanded, even opening up with the compact row at 101; the list then
    // starts at the row's bottom, 25, and takes the remaining 126 - 25 = 101. Collapsed upwards
    // the row stays at 101, and the list frame begins at 101 + 25 = 126.
    const Case cases[] = {
        {"expanded downwards",
            {.compact = PanelRect(99, 0, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isExpanded = true}, 0,
            PanelRect(0, 25, 380, 101)},
        // The row moves to the top of the list's shape; the list still follows it.
        {"expanded upwards",
            {.compact = PanelRect(99, 101, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isExpanded = true,
                .isPill = true, .opensUp = true},
            0, PanelRect(0, 25, 380, 101)},
        {"collapsed upwards: the row stays put",
            {.compact = PanelRect(99, 101, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isPill = true,
                .opensUp = true},
            101, PanelRect(0, 126, 380, 101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        c.shape.applyTo(model);
        EXPECT_EQ(NotchRootView::rowY(model), c.rowY);
        EXPECT_EQ(NotchRootView::listFrame(model), c.list);
    }
}

namespace {

// A root view over a model of its own, on a fake clock and queue.
class NotchRootViewWidgetTest : public ::testing::Test {
protected:
    NotchRootViewWidgetTest()
    {
        // Count the drag callbacks the root fires through the model.
        model.onDragBegan = [this] { ++dragsBegun; };
        model.onDragEnded = [this] { ++dragsEnded; };
    }

    std::unique_ptr<NotchRootView> makeRoot(QSize size = QSize(400, 200))
    {
        auto root = std::make_unique<NotchRootView>(model, ViewContext{queue, queue, measurer});
        root->resize(size);
        return root;
    }

    static void send(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
    {
        // Maps the global point into the target so the event carries both positions; the changed
        // button is always left, while buttons gives the held state, NoButton on release.
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    static TaskItem task(qint64 id, const QString& title, std::optional<qint64> minutes = std::nullopt)
    {
        // Open tasks from the shared test helper, with an optional length in minutes.
        return test::makeTask(id, title, TaskItem::Status::open, minutes);
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeTextMeasurer measurer;
    NotchModel model;
    int dragsBegun = 0;
    int dragsEnded = 0;
};

// Motion reduced for one test.
struct ReducedMotion {
    // Forces reduced motion for the object's lifetime and sets the override back to nullopt when
    // it goes out of scope.
    ReducedMotion() { ReduceMotion::setOverride(true); }
    ~ReducedMotion() { ReduceMotion::setOverride(std::nullopt); }
    ReducedMotion(const ReducedMotion&) = delete;
    ReducedMotion& operator=(const ReducedMotion&) = delete;
};

} // namespace

TEST_F(NotchRootViewWidgetTest, aDragOfFourPointsMovesTheCharacterOnce)
{
    auto root = makeRoot();
    // Press at (50, 10) in the root, sent straight to the widget rather than through the window.
    const QPointF start = root->mapToGlobal(QPointF(50, 10));
    send(root.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, start + QPointF(2, 2), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 0) << "2.8 pt is no move yet";
    EXPECT_FALSE(root->isDragging());
    // (0, 4) is 4 points away and begins the drag; the later moves continue that same drag, so
    // dragsBegun stays at 1.
    send(root.get(), QEvent::MouseMove, start + QPointF(0, 4), Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, start + QPointF(40, 30), Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, start + QPointF(80, 60), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 1);
    EXPECT_TRUE(root->isDragging());
    send(root.get(), QEvent::MouseButtonRelease, start + QPointF(80, 60), Qt::NoButton);
    EXPECT_EQ(dragsEnded, 1);
    EXPECT_FALSE(root->isDragging());
}

TEST_F(NotchRootViewWidgetTest, aShortPressIsNoMove)
{
    auto root = makeRoot();
    const QPointF start = root->mapToGlobal(QPointF(50, 10));
    send(root.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // 3 points is under the 4-point threshold, so neither callback fires.
    send(root.get(), QEvent::MouseMove, start + QPointF(3, 0), Qt::LeftButton);
    send(root.get(), QEvent::MouseButtonRelease, start + QPointF(3, 0), Qt::NoButton);
    EXPECT_EQ(dragsBegun, 0);
    EXPECT_EQ(dragsEnded, 0);
}

namespace {
// A view inside that takes its presses, as a button does.
class PressTakingView : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting keeps the press from propagating to the root, as a button would.
        ++presses;
        event->accept();
    }
};
} // namespace

TEST_F(NotchRootViewWidgetTest, aDragOnAnyViewInsideMovesTheCharacter)
{
    auto root = makeRoot();
    auto* button = new PressTakingView(root.get());
    button->setGeometry(0, 100, 400, 26);
    auto* decoration = new QWidget(root.get());
    decoration->setGeometry(0, 0, 100, 25);

    // A view that takes the press still lets the character move.
    const QPointF onButton = button->mapToGlobal(QPointF(20, 10));
    // The child takes the press, yet a 40-point move still starts a drag, so the drag must not
    // depend on the press reaching the root as an unaccepted event.
    send(button, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    send(button, QEvent::MouseMove, onButton + QPointF(0, 40), Qt::LeftButton);
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(dragsBegun, 1);
    send(button, QEvent::MouseButtonRelease, onButton + QPointF(0, 40), Qt::NoButton);
    EXPECT_EQ(dragsEnded, 1);

    // A view that takes no presses hands them on to the root.
    const QPointF onDecoration = decoration->mapToGlobal(QPointF(10, 10));
    // The plain QWidget ignores the press, so Qt passes it to the root; the move is then sent to
    // the root directly.
    send(decoration, QEvent::MouseButtonPress, onDecoration, Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, onDecoration + QPointF(10, 0), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 2);
}

TEST_F(NotchRootViewWidgetTest, refreshesOnlyWhileTheCurrentTaskHasALength)
{
    auto root = makeRoot();
    // Writes are taken up only at applyPendingChanges or at the end of a turn, so each step below
    // calls it.
    EXPECT_FALSE(root->isTimelineRunning()) << "an empty day";

    model.state.set(test::dayOf({task(1, QStringLiteral("email"))}));
    root->applyPendingChanges();
    EXPECT_FALSE(root->isTimelineRunning()) << "a current task without a length";
    // No refresh timer is queued at all for an untimed task.
    EXPECT_EQ(queue.pendingTimedCount(), 0);

    model.state.set(test::dayOf({task(1, QStringLiteral("stretch"), 30)}));
    root->applyPendingChanges();
    EXPECT_TRUE(root->isTimelineRunning());
    // A timed current task queues its next refresh one kTimelinePeriod away.
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimed(), NotchRootView::kTimelinePeriod);

    TaskItem leftover = task(2, QStringLiteral("old"), 30);
    // carriedFrom marks a leftover, which does not count as the current task even with a length.
    leftover.carriedFrom = QStringLiteral("2026-03-01");
    model.state.set(test::dayOf({leftover}));
    root->applyPendingChanges();
    EXPECT_FALSE(root->isTimelineRunning()) << "a timed leftover is no current task";
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST_F(NotchRootViewWidgetTest, publishesTheModelsPaletteToEverythingInside)
{
    auto root = makeRoot();
    auto* inside = new QWidget(root.get());
    // Before any write, children see the black palette.
    EXPECT_EQ(PaletteEnvironment::palette(inside), Palette::black());
    const Palette mint = palette(Colorway::mint, false);
    model.palette.set(mint);
    root->applyPendingChanges();
    EXPECT_EQ(PaletteEnvironment::palette(inside), mint);
}

TEST_F(NotchRootViewWidgetTest, backgroundFollowsTheModelsAnimationAndJumpsOutsideOne)
{
    auto root = makeRoot();
    model.compactRect.set(PanelRect(100, 0, 182, 25));
    // A write outside an animation is not presented at once; runTurn ends the turn and the rect
    // jumps to its value.
    EXPECT_EQ(root->presentedBackground().rect, PanelRect()) << "taken up at the end of the turn";
    queue.runTurn();
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(100, 0, 182, 25)) << "no animation: a jump";

    // Inside withAnimation the input rect joins the background over 0.22 s with ease-out.
    withAnimation(Animation::easeOut(0.22), [&] { model.inputRect.set(PanelRect(100, 25, 182, 36)); });
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(100, 0, 182, 25));
    // At 0.11 s the height lies between the row's 25 and the joined 25 + 36 = 61.
    queue.advance(0.11);
    const PanelRect halfway = root->presentedBackground().rect;
    EXPECT_GT(halfway.h(), 25);
    EXPECT_LT(halfway.h(), 61);
    queue.advance(0.2);
    // After the animation the notch shape is the joined rect with a square top and 10 on the open
    // side, as in the corner table.
    EXPECT_EQ(root->presentedBackground(), (NotchRootView::Background{PanelRect(100, 0, 182, 61), 0, 10}));
}

TEST_F(NotchRootViewWidgetTest, paintsTheShapeInTheFillWithSquareAttachedCorners)
{
    auto root = makeRoot(QSize(300, 60));
    model.ghostHidden.set(true); // the background alone
    // A 200 × 32 notch row starting at x 50 inside a 300 × 60 root.
    model.compactRect.set(PanelRect(50, 0, 200, 32));
    root->applyPendingChanges();
    const QImage notch = test::render(*root);
    test::saveSnapshot(notch, QStringLiteral("root-background-notch"));
    // The middle of the row has the black palette's fill.
    EXPECT_EQ(notch.pixelColor(150, 16), Palette::black().fill);
    EXPECT_EQ(notch.pixelColor(50, 0).alpha(), 255) << "the top meets the screen edge square";
    EXPECT_EQ(notch.pixelColor(50, 31).alpha(), 0) << "the open corner is round";
    // Ten points left of the row is outside the shape and stays transparent.
    EXPECT_EQ(notch.pixelColor(40, 16).alpha(), 0);

    // As a pill, the same rect gets round top corners and the mint fill.
    model.isPill.set(true);
    model.palette.set(palette(Colorway::mint, false));
    root->applyPendingChanges();
    const QImage pill = test::render(*root);
    test::saveSnapshot(pill, QStringLiteral("root-background-pill"));
    EXPECT_EQ(pill.pixelColor(50, 0).alpha(), 0) << "a pill is round all round";
    EXPECT_EQ(pill.pixelColor(150, 16), palette(Colorway::mint, false).fill);
}

namespace {

// A fixed instant in UTC, so the timer cases have exact end times.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// A current task of `minutes` with `banked` seconds, running since `runningFor` seconds ago or paused.
TaskItem timedTask(qint64 minutes, qint64 banked, std::optional<qint64> runningFor)
{
    TaskItem item;
    item.id = 1;
    item.day = QStringLiteral("2026-03-02");
    item.title = QStringLiteral("stretch");
    item.durationMinutes = minutes;
    item.focusSeconds = banked;
    // runningFor seconds before kNow becomes runningSince; with nullopt the task is paused with
    // only its banked seconds.
    if (runningFor) {
        item.runningSince = kNow.addSecs(-*runningFor);
    }
    return item;
}

} // namespace

TEST(NotchRootView, rowWithoutATimedTaskShowsTheModelAsItIs)
{
    NotchModel model;
    model.faceState.set(FaceState::done);
    // ghost is static and takes the current task and the time, both absent here, so the fields
    // come from the model alone.
    const GhostView::Fields collapsed = NotchRootView::ghost(model, std::nullopt, std::nullopt);
    EXPECT_EQ(collapsed.content, GhostContent::empty());
    EXPECT_EQ(collapsed.faceState, FaceState::done);
    EXPECT_FALSE(collapsed.timerRing);
    EXPECT_FALSE(collapsed.overtimeHopUntil);
    EXPECT_FALSE(collapsed.timeLeft);

    model.isExpanded.set(true);
    const GhostView::Fields expanded = NotchRootView::ghost(model, std::nullopt, std::nullopt);
    EXPECT_EQ(expanded.content, GhostContent::greeting()) << "an empty day greets while expanded";
    EXPECT_FALSE(expanded.timeLeft);

    const TimerRingState demo{600, std::nullopt, 300};
    model.ringOverride.set(demo);
    EXPECT_EQ(NotchRootView::ghost(model, std::nullopt, std::nullopt).timerRing, demo)
        << "the tour's ring shows without a timed task";
}

TEST(NotchRootView, rowFollowsTheCurrentTasksTimer)
{
    struct Case {
        const char* name;
        TaskItem task;
        FaceState modelFace;
        TimerRingState ring;
        FaceState face;
        QString timeLeft;
    };
    // The three ring values are the length in seconds, the end, and the rest before the current
    // run. Running: 1800 - 60 = 1740 rest, ending 1740 s after the run began at kNow - 600,
    // leaving 1140 s = 19m. An ended ring turns a focused face to overtime, while done and sleepy
    // faces stay. Left time rounds up, so 570 s shows as 10m.
    const Case cases[] = {
        {"running with time left", timedTask(30, 60, 600), FaceState::focused,
            {1800, kNow.addSecs(1740 - 600), 1740}, FaceState::focused, QStringLiteral("19m left")},
        {"spent exactly while focused: overtime", timedTask(30, 1200, 600), FaceState::focused,
            {1800, kNow, 600}, FaceState::overtime, QStringLiteral("time's up")},
        {"spent while done: the face stays", timedTask(30, 1200, 600), FaceState::done, {1800, kNow, 600},
            FaceState::done, QStringLiteral("time's up")},
        {"spent while sleepy: the face stays", timedTask(30, 1200, 900), FaceState::sleepy,
            {1800, kNow.addSecs(-300), 600}, FaceState::sleepy, QStringLiteral("time's up")},
        {"paused past its length: no end, a negative rest", timedTask(10, 700, std::nullopt), FaceState::focused,
            {600, std::nullopt, -100}, FaceState::overtime, QStringLiteral("time's up")},
        {"paused with time left", timedTask(10, 30, std::nullopt), FaceState::focused, {600, std::nullopt, 570},
            FaceState::focused, QStringLiteral("10m left")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        model.faceState.set(c.modelFace);
        model.isExpanded.set(true);
        const GhostView::Fields fields = NotchRootView::ghost(model, c.task, kNow);
        EXPECT_EQ(fields.timerRing, c.ring);
        EXPECT_EQ(fields.faceState, c.face);
        EXPECT_EQ(fields.timeLeft, c.timeLeft);
        // The hop lasts 300 s past the ring's end, and there is none without an end.
        if (c.ring.endsAt) {
            EXPECT_EQ(fields.overtimeHopUntil, c.ring.endsAt->addSecs(300));
        } else {
            EXPECT_FALSE(fields.overtimeHopUntil);
        }

        // Collapsing the same model drops the time left, whatever the timer.
        model.isExpanded.set(false);
        EXPECT_FALSE(NotchRootView::ghost(model, c.task, kNow).timeLeft) << "collapsed rows show no time left";
    }
}

TEST(NotchRootView, ringOverrideWinsButTheTaskStillSetsFaceAndTimeLeft)
{
    NotchModel model;
    model.faceState.set(FaceState::focused);
    model.isExpanded.set(true);
    // The override ends 120 s after kNow, so the hop runs to 420 s; the task, with all 1800 s
    // banked, still sets the overtime face and time's up.
    const TimerRingState demo{300, kNow.addSecs(120), 0};
    model.ringOverride.set(demo);
    const GhostView::Fields fields = NotchRootView::ghost(model, timedTask(30, 1800, std::nullopt), kNow);
    EXPECT_EQ(fields.timerRing, demo);
    EXPECT_EQ(fields.overtimeHopUntil, kNow.addSecs(420));
    EXPECT_EQ(fields.faceState, FaceState::overtime);
    EXPECT_EQ(fields.timeLeft, QStringLiteral("time's up"));
}

TEST(NotchRootView, expandedRowCarriesTitleAndFaceToTheListsEdges)
{
    NotchModel model;
    // The compact row spans x 104 to 286; the expanded list spans 0 to 380.
    model.compactRect.set(PanelRect(104, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 126));
    model.isPill.set(true);
    const GhostView::Fields collapsed = NotchRootView::ghost(model, std::nullopt, std::nullopt);
    EXPECT_EQ(collapsed.textShift, 0);
    EXPECT_EQ(collapsed.faceShift, 0);
    EXPECT_FALSE(collapsed.showsLongText);

    model.isExpanded.set(true);
    const GhostView::Fields expanded = NotchRootView::ghost(model, std::nullopt, std::nullopt);
    // The title moves from 10 inside the row's left edge to 16 inside the list's: 114 - 16 = 98.
    EXPECT_EQ(expanded.textShift, (104 + 10) - (0 + 16));
    // The face moves from 10 inside the row's right edge, 276, to 16 inside the list's, 364: a
    // shift of 88.
    EXPECT_EQ(expanded.faceShift, (380 - 16) - (286 - 10));
    EXPECT_TRUE(expanded.showsLongText);

    // With isPill false the long text stays off, even while expanded.
    model.isPill.set(false);
    EXPECT_FALSE(NotchRootView::ghost(model, std::nullopt, std::nullopt).showsLongText) << "not in the notch";
}

TEST(NotchRootView, rowTakesTheModelsFlagsAndGeometry)
{
    NotchModel model;
    const NotchGeometry geometry{188, 150, 32, 32};
    model.geometry.set(geometry);
    model.content.set(GhostContent::task(QStringLiteral("email")));
    model.hidesText.set(true);
    model.flatBottom.set(true);
    model.opensUp.set(true);
    model.isStruck.set(true);
    model.faceHop.set(true);
    // Each flag passes through unchanged; isPill was never set, so it stays false.
    const GhostView::Fields fields = NotchRootView::ghost(model, std::nullopt, std::nullopt);
    EXPECT_EQ(fields.geometry, geometry);
    EXPECT_EQ(fields.content, GhostContent::task(QStringLiteral("email")));
    EXPECT_TRUE(fields.hidesText && fields.flatBottom && fields.opensUp && fields.isStruck && fields.faceHop);
    EXPECT_FALSE(fields.isPill);
}

TEST_F(NotchRootViewWidgetTest, timedRowRefreshesEveryFiveSeconds)
{
    auto root = makeRoot();
    model.isExpanded.set(true);
    TaskItem running = task(1, QStringLiteral("stretch"), 30);
    // Thirty minutes from now shows as 30m left; 61 s later 1739 s remain, which rounds up to 29m.
    running.runningSince = queue.now();
    model.state.set(test::dayOf({running}));
    root->applyPendingChanges();
    EXPECT_EQ(root->ghostView()->fields().timeLeft, QStringLiteral("30m left"));
    // No applyPendingChanges runs during these 61 s, so the refresh timer alone updates the row.
    queue.advance(61);
    EXPECT_EQ(root->ghostView()->fields().timeLeft, QStringLiteral("29m left"));
}

TEST_F(NotchRootViewWidgetTest, hiddenRowKeepsItsPlaceButIsNotDrawn)
{
    auto root = makeRoot();
    model.compactRect.set(PanelRect(100, 0, 182, 25));
    // Geometry for the row, so it is laid out before hiding.
    model.geometry.set({0, 150, 32, 25});
    root->applyPendingChanges();
    const QRect placed = root->ghostView()->geometry();
    model.ghostHidden.set(true);
    root->applyPendingChanges();
    EXPECT_FALSE(root->ghostView()->isVisible());
    // Hiding only turns visibility off; the frame is unchanged.
    EXPECT_EQ(root->ghostView()->geometry(), placed);
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(100, 0, 182, 25)) << "the background stays";
}

TEST(NotchRootView, listTakesTheModelsValues)
{
    NotchModel model;
    DayState state;
    state.day = QStringLiteral("2026-03-02");
    model.state.set(state);
    model.editing.set(EditTarget::newTask());
    model.flashingIDs.set(QSet<qint64>{4});
    model.addWarning.set(QStringLiteral("already on the list"));
    model.leftoversOpen.set(true);
    // leftoversHiddenOn equals the state's day, which must come out as leftoversHidden true.
    model.leftoversHiddenOn.set(QStringLiteral("2026-03-02"));
    model.colorway.set(Colorway::mint);
    bool settingsOpened = false;
    model.actions.openSettings = [&] { settingsOpened = true; };

    ExpandedPanelView::Fields fields = NotchRootView::listFields(model);
    EXPECT_EQ(fields.state, state);
    EXPECT_EQ(fields.editing, EditTarget::newTask());
    EXPECT_EQ(fields.flashingIDs, QSet<qint64>{4});
    EXPECT_EQ(fields.addWarning, QStringLiteral("already on the list"));
    EXPECT_TRUE(fields.leftoversOpen);
    EXPECT_TRUE(fields.leftoversHidden);
    EXPECT_EQ(fields.colorway, Colorway::mint);
    EXPECT_TRUE(fields.inNotch);
    // The actions are passed through, so calling the list's openSettings reaches the model's.
    fields.actions.openSettings();
    EXPECT_TRUE(settingsOpened);

    // inNotch is the inverse of isPill.
    model.isPill.set(true);
    EXPECT_FALSE(NotchRootView::listFields(model).inNotch);
}

TEST_F(NotchRootViewWidgetTest, expandingShowsAFreshListBelowTheRowAndCollapsingRemovesIt)
{
    auto root = makeRoot(QSize(380, 200));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 200));
    root->applyPendingChanges();
    // Collapsed, the root holds no list view at all.
    EXPECT_EQ(root->listView(), nullptr);

    model.isExpanded.set(true);
    root->applyPendingChanges();
    ExpandedPanelView* list = root->listView();
    ASSERT_NE(list, nullptr);
    // Below the 25-high row: y 25 and 200 - 25 = 175 high, across the expanded width.
    EXPECT_EQ(list->geometry(), QRect(0, 25, 380, 175));
    EXPECT_TRUE(list->isVisibleTo(root.get()));
    const QList<QWidget*> layers = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Sibling widgets paint in child order, so the list coming before the ghost view means the row
    // paints over it.
    EXPECT_LT(layers.indexOf(list), layers.indexOf(root->ghostView())) << "the row draws over the list";
    // A drop index set on this list shows whether the next list is a new object.
    list->dropIndex().set(2);

    model.isExpanded.set(false);
    root->applyPendingChanges();
    EXPECT_EQ(root->listView(), nullptr);
    EXPECT_EQ(root->leavingListView(), nullptr) << "without an animation it goes at once";

    model.isExpanded.set(true);
    root->applyPendingChanges();
    ASSERT_NE(root->listView(), nullptr);
    EXPECT_EQ(root->listView()->dropIndex().get(), std::nullopt) << "its own state starts afresh";
}

TEST_F(NotchRootViewWidgetTest, listFadesInAndOutWithTheControllersAnimation)
{
    auto root = makeRoot(QSize(380, 200));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 200));
    // The list's fade is a QGraphicsOpacityEffect; a disabled effect counts as fully opaque.
    const auto opacity = [](QWidget* view) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect->isEnabled() ? effect->opacity() : 1.0;
    };

    withAnimation(Animation::easeInOut(0.3), [&] { model.isExpanded.set(true); });
    ExpandedPanelView* list = root->listView();
    ASSERT_NE(list, nullptr);
    // An animated expand creates the list at opacity 0 and fades it to 1 over the 0.3 s.
    EXPECT_EQ(opacity(list), 0);
    queue.advance(0.15);
    EXPECT_GT(opacity(list), 0);
    EXPECT_LT(opacity(list), 1);
    queue.advance(0.3);
    EXPECT_EQ(opacity(list), 1);

    withAnimation(Animation::easeInOut(0.3), [&] { model.isExpanded.set(false); });
    EXPECT_EQ(root->listView(), nullptr);
    ASSERT_EQ(root->leavingListView(), list) << "it fades where it stood";
    queue.advance(0.15);
    EXPECT_LT(opacity(list), 1);
    queue.advance(0.3);
    // Once the fade ends, the leaving list is gone.
    EXPECT_EQ(root->leavingListView(), nullptr);
}

TEST_F(NotchRootViewWidgetTest, aListOpenedInsideAnAnimationFadesInWhereItBelongs)
{
    auto root = makeRoot(QSize(640, 300));
    model.compactRect.set(PanelRect(229, 0, 182, 25));
    model.expandedRect.set(PanelRect(130, 0, 380, 240));
    root->applyPendingChanges();
    // Each expand makes one spring-animated write, takes it up and advances one animation frame
    // before looking at the list.
    const auto expand = [&] {
        withAnimation(Animation::spring(0.32, 0.85), [&] { model.isExpanded.set(true); });
        root->applyPendingChanges();
        queue.advance(AnimationDriver::kFrameInterval);
        ASSERT_NE(root->listView(), nullptr);
    };

    expand();
    // The list lies under the row at y 25, at the expanded frame's x of 130, and 240 - 25 = 215
    // high.
    EXPECT_EQ(root->listView()->geometry(), QRect(130, 25, 380, 215)) << "the first list does not fly in from the corner";

    withAnimation(Animation::spring(0.25, 1.0), [&] { model.isExpanded.set(false); });
    // A full second lets the collapse finish, so no leaving list remains.
    queue.advance(1.0);
    ASSERT_EQ(root->leavingListView(), nullptr);
    // The frames move left, with no animation, before the second expand.
    model.compactRect.set(PanelRect(8, 0, 182, 25));
    model.expandedRect.set(PanelRect(8, 0, 380, 240));
    root->applyPendingChanges();
    expand();
    EXPECT_EQ(root->listView()->geometry(), QRect(8, 25, 380, 215)) << "nor from where the last one stood";

    // An animated growth of the expanded frame from 240 to 300 must carry the shown list with it:
    // halfway, its height is between 215 and 275.
    withAnimation(Animation::easeInOut(0.3), [&] { model.expandedRect.set(PanelRect(8, 0, 380, 300)); });
    queue.advance(0.15);
    const QRect growing = root->listView()->geometry();
    EXPECT_GT(growing.height(), 215);
    EXPECT_LT(growing.height(), 275) << "a shown list still follows its frame along the animation";
}

TEST_F(NotchRootViewWidgetTest, expandedUpwardsTheRowSitsOnTopAndTheListFollowsIt)
{
    auto root = makeRoot(QSize(380, 200));
    // Opening up as a pill, the compact row sits at the bottom, y 175 of 200.
    model.opensUp.set(true);
    model.isPill.set(true);
    model.geometry.set({0, 150, 32, 25});
    model.compactRect.set(PanelRect(99, 175, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 200));
    root->applyPendingChanges();
    const int collapsedCentre = root->ghostView()->geometry().center().y();
    model.isExpanded.set(true);
    root->applyPendingChanges();
    // Expanded upwards, the list still starts 25 down, under the row that now sits on top.
    EXPECT_EQ(root->listView()->geometry(), QRect(0, 25, 380, 175));
    EXPECT_LT(root->ghostView()->geometry().center().y(), collapsedCentre);
    // The row's centre moves to half of its 25-point height.
    EXPECT_NEAR(root->ghostView()->geometry().center().y(), 12.5, 1);
}

TEST_F(NotchRootViewWidgetTest, aDragFromTheListsBackgroundMovesTheCharacterAndIsNoTap)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    int editingEnded = 0;
    // Counts only the calls that end editing, that is, those passing nullopt.
    model.actions.setEditing = [&](const std::optional<EditTarget>& target) { editingEnded += !target; };
    model.editing.set(EditTarget::newTask());
    model.isExpanded.set(true);
    root->applyPendingChanges();
    ExpandedPanelView* list = root->listView();
    ASSERT_NE(list, nullptr);

    // The header: the list's own background.
    const QPointF header = list->mapToGlobal(QPointF(200, 4));
    // A 3-point move is under the threshold; the 30-point move begins the drag.
    send(list, QEvent::MouseButtonPress, header, Qt::LeftButton);
    send(list, QEvent::MouseMove, header + QPointF(0, 3), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 0);
    send(list, QEvent::MouseMove, header + QPointF(30, 3), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 1);
    send(list, QEvent::MouseButtonRelease, header + QPointF(30, 3), Qt::NoButton);
    EXPECT_EQ(dragsEnded, 1);
    EXPECT_EQ(editingEnded, 0) << "a move is no tap";

    send(list, QEvent::MouseButtonPress, header, Qt::LeftButton);
    send(list, QEvent::MouseButtonRelease, header, Qt::NoButton);
    EXPECT_EQ(editingEnded, 1) << "a tap on the background still ends editing";
    EXPECT_EQ(dragsBegun, 1);
}

TEST_F(NotchRootViewWidgetTest, aListCollapsedFromInsideItsOwnEventsGoesOnceTheEventIsOver)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    // Moving the character folds the list away at once (an animation
    // without motion: the views take it up inside the list's own event).
    model.onDragBegan = [this] {
        ++dragsBegun;
        // The collapse runs inside the drag callback, so it happens while the list is handling its
        // own move event.
        withAnimation(std::nullopt, [this] { model.isExpanded.set(false); });
    };
    model.isExpanded.set(true);
    root->applyPendingChanges();
    QPointer<ExpandedPanelView> list = root->listView();
    ASSERT_NE(list, nullptr);

    const QPointF header = list->mapToGlobal(QPointF(200, 4));
    send(list, QEvent::MouseButtonPress, header, Qt::LeftButton);
    send(list, QEvent::MouseMove, header + QPointF(30, 3), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 1);
    // With nullopt the collapse has no motion, so no leaving list is kept either.
    EXPECT_EQ(root->listView(), nullptr);
    EXPECT_EQ(root->leavingListView(), nullptr);
    ASSERT_FALSE(list.isNull()) << "the list outlives the event that folded it";
    // The list is still alive but hidden; it is deleted only later, through a deferred delete.
    EXPECT_FALSE(list->isVisible());
    // The release goes to the root, since the list is hidden, and still ends the drag.
    send(root.get(), QEvent::MouseButtonRelease, header + QPointF(30, 3), Qt::NoButton);
    EXPECT_EQ(dragsEnded, 1);

    // Delivering the deferred deletes now destroys the list, which the QPointer then reports as
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
}

// Through the window, as presses come: Qt hands the rest of a press only to
// the view that took it, and to no view once that one is hidden or gone.
// The move folds the list the press landed on; it still ends with the
// button, and the next press moves the character again.
TEST_F(NotchRootViewWidgetTest, aMoveThatFoldsAwayTheViewUnderThePressEndsWithTheButton)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    std::vector<Colorway> picked;
    // Counts swatch clicks; a drag must add none.
    model.actions.setColorway = [&](Colorway colorway) { picked.push_back(colorway); };
    // As the controller does when a drag begins.
    model.onDragBegan = [this] {
        ++dragsBegun;
        withAnimation(std::nullopt, [this] { model.isExpanded.set(false); });
    };
    model.isExpanded.set(true);
    root->applyPendingChanges();
    root->show();
    // Events go through the real window here, so Qt routes the rest of the press as it does for
    // real input.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QWindow* window = root->windowHandle();
    ASSERT_NE(root->listView(), nullptr);
    QPointer<SwatchRow> swatches = root->listView()->swatchRow();
    // The press lands on the last swatch, mapped into root coordinates for the window.
    const QPointF swatch
        = SwatchRow::swatchRects(swatches->fields(), QRectF(swatches->rect())).back().center();
    const QPoint pressed = swatches->mapTo(root.get(), swatch.toPoint());

    QTest::mousePress(window, Qt::LeftButton, {}, pressed);
    // 10 points up crosses the threshold and starts the drag, which folds the list.
    QTest::mouseMove(window, pressed + QPoint(0, -10));
    ASSERT_EQ(dragsBegun, 1);
    EXPECT_EQ(root->listView(), nullptr) << "the move folded the list";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(swatches.isNull()) << "the view that took the press is gone";
    // The remaining move and the release must still reach the root's drag after the pressed view
    // is destroyed.
    QTest::mouseMove(window, pressed + QPoint(30, -60));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pressed + QPoint(30, -60));
    EXPECT_EQ(dragsEnded, 1);
    EXPECT_FALSE(root->isDragging());
    EXPECT_TRUE(picked.empty()) << "a move is no click";

    // A point on the row, which remains after the fold.
    const QPoint onRow(190, 12);
    QTest::mousePress(window, Qt::LeftButton, {}, onRow);
    QTest::mouseMove(window, onRow + QPoint(20, 20));
    EXPECT_EQ(dragsBegun, 2) << "the next press moves the character";
    QTest::mouseRelease(window, Qt::LeftButton, {}, onRow + QPoint(20, 20));
    EXPECT_EQ(dragsEnded, 2);
}

// A press on the list as it fades away, which is gone before the press has
// travelled far enough to move anything: the move still comes.
TEST_F(NotchRootViewWidgetTest, aPressOnAListThatGoesBeforeThePressTravelsStillMovesTheCharacter)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    model.isExpanded.set(true);
    root->applyPendingChanges();
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QWindow* window = root->windowHandle();

    // An animated collapse keeps the list as a leaving view while it fades.
    withAnimation(Animation::easeInOut(0.25), [&] { model.isExpanded.set(false); });
    QPointer<ExpandedPanelView> leaving = root->leavingListView();
    ASSERT_NE(leaving, nullptr);
    const QPoint pressed = leaving->mapTo(root.get(), QPoint(200, 40));
    ASSERT_EQ(root->childAt(pressed), leaving.data()) << "the press lands on the fading list";
    QTest::mousePress(window, Qt::LeftButton, {}, pressed);
    // 0.3 s outlasts the 0.25 s fade, and the deferred deletes then remove the list under the held
    // press.
    queue.advance(0.3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(leaving.isNull()) << "the list has gone";

    // 2 points is under the threshold; the later 50-point move begins the drag.
    QTest::mouseMove(window, pressed + QPoint(0, -2));
    EXPECT_EQ(dragsBegun, 0) << "2 pt is no move yet";
    QTest::mouseMove(window, pressed + QPoint(30, -40));
    EXPECT_EQ(dragsBegun, 1);
    EXPECT_TRUE(root->isDragging());
    QTest::mouseRelease(window, Qt::LeftButton, {}, pressed + QPoint(30, -40));
    EXPECT_EQ(dragsEnded, 1);
    EXPECT_FALSE(root->isDragging());
}

// The button came up where the window never heard of it: the first move
// without it ends the move, and the next press starts afresh.
TEST_F(NotchRootViewWidgetTest, aMoveWithoutTheButtonEndsAMoveWhoseReleaseWasNeverHeard)
{
    auto root = makeRoot();
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QWindow* window = root->windowHandle();
    const QPointF start = root->mapToGlobal(QPointF(50, 10));
    send(root.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, start + QPointF(20, 20), Qt::LeftButton);
    ASSERT_EQ(dragsBegun, 1);

    const QPointF hover = start + QPointF(40, 40);
    // A move with no buttons held, delivered to the window, tells the root the button is up.
    QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(hover), hover, Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    EXPECT_EQ(dragsEnded, 1);
    EXPECT_FALSE(root->isDragging());

    // A fresh press then starts a second drag.
    send(root.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(root.get(), QEvent::MouseMove, start + QPointF(20, 20), Qt::LeftButton);
    EXPECT_EQ(dragsBegun, 2);
}

TEST_F(NotchRootViewWidgetTest, aTaskRowsReorderDragWinsOverTheMove)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    // Two untimed open tasks give two rows.
    model.state.set(test::dayOf({task(1, QStringLiteral("email")), task(2, QStringLiteral("stretch"))}));
    std::vector<bool> reordering;
    model.actions.setReordering = [&](bool on) { reordering.push_back(on); };
    model.isExpanded.set(true);
    root->applyPendingChanges();
    ASSERT_NE(root->listView(), nullptr);
    const std::vector<TaskRowView*> rows = root->listView()->rowViews();
    ASSERT_EQ(rows.size(), 2u);
    TaskRowView* row = rows.front();

    // A press in the row's centre followed by moves straight down 20 and 30 points is a reorder
    // drag, which the row takes instead of moving the character.
    const QPointF start = row->mapToGlobal(QPointF(row->width() / 2.0, row->height() / 2.0));
    send(row, QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(row, QEvent::MouseMove, start + QPointF(0, 20), Qt::LeftButton);
    send(row, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
    send(row, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    EXPECT_EQ(dragsBegun, 0);
    EXPECT_EQ(dragsEnded, 0);
    // setReordering is called with true when the reorder starts and with false at the release.
    EXPECT_EQ(reordering, (std::vector<bool>{true, false}));
}

TEST_F(NotchRootViewWidgetTest, everyListShowsTheAddShortcutGiven)
{
    auto root = makeRoot(QSize(380, 300));
    // The shortcut text comes from a callable, so it can be asked for again later.
    root->setAddShortcutText([] { return std::optional<QString>(QStringLiteral("Alt+A")); });
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    model.isExpanded.set(true);
    root->applyPendingChanges();
    ASSERT_NE(root->listView(), nullptr);
    EXPECT_EQ(root->listView()->addRow()->addShortcutText(), QStringLiteral("Alt+A"));
    // Replacing the callable reaches the list already shown, without a new applyPendingChanges.
    root->setAddShortcutText([] { return std::optional<QString>(); });
    EXPECT_EQ(root->listView()->addRow()->addShortcutText(), std::nullopt);
}

TEST_F(NotchRootViewWidgetTest, underReduceMotionTheRingFollowsTheTimeAtEveryRefresh)
{
    // Held for the whole test, so reduced motion is cleared when the test ends.
    const ReducedMotion reduced;
    auto root = makeRoot();
    root->show();
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.geometry.set({0, 150, 32, 25});
    TaskItem running = task(1, QStringLiteral("stretch"), 30);
    running.runningSince = queue.now();
    model.state.set(test::dayOf({running}));
    root->applyPendingChanges();
    TimerRingView* ring = root->ghostView()->ringView();
    ASSERT_TRUE(ring->isVisible());
    // A 30-minute task that has just started shows a full ring.
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 1.0);

    queue.advance(10 * 60);
    // Ten minutes in, 20 of 30 remain, which is 2/3; the tolerance 5/1800 allows five seconds of
    // drift on a 1800 s timer.
    EXPECT_NEAR(ring->displayedFraction(), 2.0 / 3.0, 5.0 / 1800) << "ten virtual minutes into thirty";
    queue.advance(20 * 60);
    // At 30 minutes the ring is empty.
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 0.0);
}

TEST_F(NotchRootViewWidgetTest, aDragStartingOnTheAddRowOrTheSwatchesMovesTheCharacterAndClicksNothing)
{
    auto root = makeRoot(QSize(380, 300));
    model.compactRect.set(PanelRect(99, 0, 182, 25));
    model.expandedRect.set(PanelRect(0, 0, 380, 300));
    std::vector<QString> calls;
    model.actions.setEditing = [&](const std::optional<EditTarget>&) { calls.push_back(QStringLiteral("setEditing")); };
    model.actions.setColorway = [&](Colorway) { calls.push_back(QStringLiteral("setColorway")); };
    model.isExpanded.set(true);
    root->applyPendingChanges();
    root->show();
    ASSERT_NE(root->listView(), nullptr);

    // Both targets go through the same drag-then-click check.
    const std::pair<const char*, QWidget*> targets[] = {
        {"the add row", root->listView()->addRow()},
        {"the swatches", root->listView()->swatchRow()},
    };
    for (const auto& [name, target] : targets) {
        SCOPED_TRACE(name);
        calls.clear();
        const int begun = dragsBegun;
        // The add row's middle; the last swatch (not the selected one).
        const QPoint at = target == root->listView()->addRow()
            ? target->rect().center()
            : SwatchRow::swatchRects(root->listView()->swatchRow()->fields(), QRectF(target->rect()))
                  .back()
                  .center()
                  .toPoint();
        // Events go to the child under the point when there is one, since a press there would land
        // on it.
        QWidget* receiver = target->childAt(at) != nullptr ? target->childAt(at) : target;
        const QPointF start = target->mapToGlobal(QPointF(at));
        send(receiver, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // 6 points down crosses the 4-point threshold, and the sideways move continues the same
        // drag.
        send(receiver, QEvent::MouseMove, start + QPointF(0, 6), Qt::LeftButton);
        send(receiver, QEvent::MouseMove, start + QPointF(20, 6), Qt::LeftButton);
        EXPECT_EQ(dragsBegun, begun + 1);
        // The release at the start point still ends the drag rather than clicking.
        send(receiver, QEvent::MouseButtonRelease, start, Qt::NoButton);
        EXPECT_EQ(dragsEnded, begun + 1);
        EXPECT_TRUE(calls.empty()) << "a move is no click";

        // A click there is still a click.
        send(receiver, QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(receiver, QEvent::MouseButtonRelease, start, Qt::NoButton);
        // A press and release without a move reaches the view as exactly one action call.
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(dragsBegun, begun + 1);
    }
}

TEST_F(NotchRootViewWidgetTest, aColourChangeFadesTheRowAndEverythingOnItWithTheBackground)
{
    auto root = makeRoot(QSize(300, 40));
    model.isPill.set(true);
    model.compactRect.set(PanelRect(0, 0, 300, 40));
    model.geometry.set({0, 200, 32, 40});
    model.content.set(GhostContent::task(QStringLiteral("stretch")));
    root->applyPendingChanges();
    root->show();
    const Palette mint = palette(Colorway::mint, false);

    // A 0.25 s linear palette change, sampled at its midpoint.
    withAnimation(Animation::linear(0.25), [&] { model.palette.set(mint); });
    queue.advance(0.125);
    const QImage half = test::render(*root);
    test::saveSnapshot(half, QStringLiteral("root-colour-change-halfway"));

    // Halfway: the row's own background, behind its title, is neither the
    // old fill nor the new one, and it is the background's.
    const Palette shown = root->presentedPalette();
    EXPECT_NE(shown.fill.rgb(), Palette::black().fill.rgb());
    EXPECT_NE(shown.fill.rgb(), mint.fill.rgb());
    // A point 150 across and 3 down inside the row, behind its title, reads within 2 of the
    // presented fill on each channel.
    const QColor rowBackground = half.pixelColor(root->ghostView()->geometry().topLeft() + QPoint(150, 3));
    EXPECT_NEAR(rowBackground.red(), shown.fill.red(), 2);
    EXPECT_NEAR(rowBackground.green(), shown.fill.green(), 2);
    EXPECT_NEAR(rowBackground.blue(), shown.fill.blue(), 2);
    EXPECT_EQ(PaletteEnvironment::palette(root->ghostView()->faceView()), shown) << "the face draws halfway too";
    // The ink has not reached mint's ink yet either.
    EXPECT_NE(shown.ink, mint.ink);

    queue.advance(0.2);
    // At 0.325 s, past the end, everything shows mint.
    EXPECT_EQ(root->presentedPalette(), mint);
    EXPECT_EQ(PaletteEnvironment::palette(root->ghostView()->faceView()), mint);
}

namespace {

// Adds up the area of every paint event that reaches `root` or a view inside it.
class PaintedArea : public QObject {
public:
    // An application-wide filter sees the paint events of every widget; the constructor installs
    // it and the destructor removes it, so no event reaches it after the object is gone.
    explicit PaintedArea(QWidget& root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintedArea() override { qApp->removeEventFilter(this); }

    qint64 area = 0;
    int events = 0;
    // Paint passes that reached the character's row.
    int rowPasses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Only the root and widgets inside it count.
            if (widget != nullptr && (widget == &root_ || root_.isAncestorOf(widget))) {
                ++events;
                // inherits matches the class name as a string, so a pass counts when the painted
                // widget is the row or a subclass of it.
                rowPasses += widget->inherits("brindo::GhostView") ? 1 : 0;
                // Adds up the area of each rect in the paint region.
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                    area += qint64(rect.width()) * rect.height();
                }
            }
        }
        // Returning false lets every paint go ahead as usual.
        return false;
    }

private:
    QWidget& root_;
};

} // namespace

TEST_F(NotchRootViewWidgetTest, atRestWithADrainingTimerOnlyTheFaceAndTheRingRepaint)
{
    auto root = makeRoot(QSize(300, 40));
    model.isPill.set(true);
    model.compactRect.set(PanelRect(0, 0, 300, 40));
    model.geometry.set({0, 200, 32, 40});
    model.content.set(GhostContent::task(QStringLiteral("stretch")));
    model.faceState.set(FaceState::focused);
    TaskItem running = task(1, QStringLiteral("stretch"), 30);
    running.runningSince = queue.now();
    model.state.set(test::dayOf({running}));
    root->applyPendingChanges();
    root->show();
    // Paints still pending from the show are done before counting begins.
    QCoreApplication::processEvents();

    PaintedArea painted(*root);
    const double frame = 1.0 / 60;
    // One virtual minute in 60 Hz steps, processing events after each step so the repaints happen.
    for (double t = 0; t < 60; t += frame) {
        queue.advance(frame);
        QCoreApplication::processEvents();
    }
    // The face blinked about ten times and the ring moved a few times: each
    // repainted a small part of the row, never all of it.
    const qint64 rowArea = qint64(root->ghostView()->width()) * root->ghostView()->height();
    ASSERT_GT(painted.rowPasses, 20) << "the face blinks";
    // The share is painted area, root and children together, divided by the row's full area times
    // the passes that reached the row; under 0.1 means a pass painted on average less than a tenth
    // of a row.
    const double share = double(painted.area) / (double(painted.rowPasses) * double(rowArea));
    // Records the minute's painted area in the test output.
    RecordProperty("painted_area_per_minute", QString::number(painted.area).toStdString());
    EXPECT_LT(share, 0.1) << painted.area << " px painted in " << painted.rowPasses << " passes over a row of "
                          << rowArea << " px";
}

TEST_F(NotchRootViewWidgetTest, aPassOfWritesIsTakenUpOnceAndEachMovesAlongItsOwnAnimation)
{
    auto root = makeRoot();
    model.compactRect.set(PanelRect(100, 0, 182, 25));
    // The first rect is taken up before the pass under test.
    queue.runTurn();

    // One pass: the row moves without animation, then the add field opens
    // inside one, all before the turn ends.
    model.compactRect.set(PanelRect(50, 0, 182, 25));
    model.isPill.set(true);
    // Beginning the animation takes up the writes already pending, so the move and the pill form
    // apply at once and only the field grows.
    withAnimation(Animation::easeOut(0.2), [&] { model.inputRect.set(PanelRect(50, 25, 182, 36)); });
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(50, 0, 182, 25))
        << "the move jumped when the animation began; the field grows from there";
    queue.advance(0.1);
    const PanelRect halfway = root->presentedBackground().rect;
    // Halfway, x is still 50, so the earlier move is not part of the animation.
    EXPECT_EQ(halfway.x, 50);
    EXPECT_GT(halfway.h(), 25);
    EXPECT_LT(halfway.h(), 61);
    queue.advance(0.2);
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(50, 0, 182, 61));

    // Writes outside any animation wait for the end of the turn.
    model.compactRect.set(PanelRect(0, 0, 182, 25));
    // These writes come outside any animation, so nothing changes until runTurn.
    model.inputRect.set(std::nullopt);
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(50, 0, 182, 61));
    queue.runTurn();
    EXPECT_EQ(root->presentedBackground().rect, PanelRect(0, 0, 182, 25));
}

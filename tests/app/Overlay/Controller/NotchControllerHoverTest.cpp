/*
 * Checks how the controller opens and folds the task list around the pointer. Resting on the
 * character opens the list after a short delay, and leaving folds it after another. The undo toast
 * and row reordering hold the list open, while an open add field, a drag or a running move stop it
 * from opening. Opening frames the window first and shows the list a turn later; folding hides the
 * list first and shrinks the window once the fold has finished. Further cases cover editing focus,
 * the leftovers section, the add warning, and a leave that comes after rows under the pointer were
 * deleted.
 */
#include "app/Overlay/Controller/ControllerHarness.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Rows/TaskRowView.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <string>

using namespace brindo;
using namespace brindo::test;

namespace {

class NotchControllerHover : public ControllerHarness {
protected:
    void SetUp() override
    {
        // Two tasks give the list rows to show. The callbacks count expansions and record each
        // collapse's target frame and duration.
        ControllerHarness::SetUp();
        store->add(QStringLiteral("write intro"), false);
        store->add(QStringLiteral("reply to emails"), false);
        make();
        controller->onWillExpand = [this] { ++willExpand; };
        controller->onWillCollapse = [this](const Rect& frame, double duration) {
            willCollapse.emplace_back(frame, duration);
        };
    }

    // Open and folded each need the window and the model to agree. Midway, such as after the list
    // has folded but before the window shrinks, neither holds.
    bool isOpen() const { return controller->windowIsExpanded() && controller->model().isExpanded.peek(); }
    bool isFolded() const { return !controller->windowIsExpanded() && !controller->model().isExpanded.peek(); }

    // The list's rows as they stand, top first.
    std::vector<TaskRowView*> rows() const
    {
        // Only visible rows count, sorted by y so that index 0 is the top row. A root view with no
        // list view yields no rows.
        std::vector<TaskRowView*> shown;
        if (ExpandedPanelView* list = controller->rootView().listView()) {
            for (TaskRowView* row : list->findChildren<TaskRowView*>()) {
                if (row->isVisible()) {
                    shown.push_back(row);
                }
            }
        }
        std::sort(shown.begin(), shown.end(), [](TaskRowView* a, TaskRowView* b) { return a->y() < b->y(); });
        return shown;
    }

    // The titles of the rows that show their marks.
    std::string hoveredRows() const
    {
        // The titles are joined with ", " so a check can compare one string; the string is empty
        // when no row is hovered.
        QStringList titles;
        for (TaskRowView* row : rows()) {
            if (row->isHovered()) {
                titles.append(row->fields().task.title);
            }
        }
        return titles.join(QStringLiteral(", ")).toStdString();
    }

    // The pointer comes onto `row` as Qt tells it: every widget from the
    // window down to the row hears the enter, outermost first.
    void enterRow(TaskRowView& row)
    {
        // The row's centre in global coordinates is where the fake pointer goes and where each
        // enter event claims to be.
        const QPointF at = row.mapToGlobal(QPointF(row.rect().center()));
        pointer.setLocation(Point{at.x(), at.y()});
        std::vector<QWidget*> chain;
        // Walks up the parents until the window, inserting each at the front, so the chain runs
        // from the window down to the row.
        for (QWidget* w = &row; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
            chain.insert(chain.begin(), w);
        }
        for (QWidget* w : chain) {
            QEnterEvent enter(w->mapFromGlobal(at), at, at);
            QApplication::sendEvent(w, &enter);
        }
    }

    int willExpand = 0;
    std::vector<std::pair<Rect, double>> willCollapse;
};

} // namespace

TEST_F(NotchControllerHover, restingOnTheCharacterOpensTheListAfterATenthAndAHalf)
{
    NotchController& c = *controller;
    // What the list shows at the moment the window takes the expanded frame.
    std::vector<bool> listOpenWhenFramed;
    // Records, at each window frame change, whether the list already shows. A single false entry
    // proves the frame comes before the list.
    c.onVisibleFrameChange = [&](const Rect&) { listOpenWhenFramed.push_back(c.model().isExpanded.peek()); };
    hover(true);
    // At 0.11 s the list is still folded; 0.01 s more, 0.12 s in all, opens it.
    queue.advance(0.11);
    EXPECT_TRUE(isFolded());
    queue.advance(0.01);
    EXPECT_EQ(willExpand, 1);
    EXPECT_EQ(listOpenWhenFramed, std::vector<bool>{false}) << "the window takes the expanded frame first";
    EXPECT_TRUE(isOpen()) << "the list opens on the next turn";
    EXPECT_EQ(c.panel().targetFrame(), c.expandedFrame());
}

TEST_F(NotchControllerHover, leavingFoldsTheListAfterTwoTenths)
{
    NotchController& c = *controller;
    openList();
    ASSERT_TRUE(isOpen());
    hover(false);
    queue.advance(0.19);
    EXPECT_TRUE(isOpen());
    queue.advance(0.01);
    EXPECT_FALSE(c.model().isExpanded.peek());
    ASSERT_EQ(willCollapse.size(), 1u);
    // The collapse callback gets the compact frame and a 0.25 s animation length.
    EXPECT_EQ(willCollapse[0], std::make_pair(c.compactFrame(), 0.25));
    EXPECT_TRUE(c.windowIsExpanded()) << "the window shrinks once the list has folded";
    settle();
    EXPECT_TRUE(isFolded());
    EXPECT_EQ(c.panel().targetFrame(), c.compactFrame());
}

TEST_F(NotchControllerHover, passingThroughOpensNothing)
{
    hover(true);
    // Leaving 0.05 s in, before the expand delay has run out, cancels the open.
    queue.advance(0.05);
    hover(false);
    settle();
    EXPECT_TRUE(isFolded());
    EXPECT_EQ(willExpand, 0);
    EXPECT_TRUE(willCollapse.empty()) << "the fold finds nothing to fold";
}

TEST_F(NotchControllerHover, theUndoToastHoldsTheListOpen)
{
    NotchController& c = *controller;
    openList();
    hover(false);
    queue.advance(0.1);
    // The pointer in the toast counts as a hover and holds the list open through five seconds.
    // Leaving the toast starts the 0.2 s fold delay afresh.
    c.mouseInToast = true;
    c.hoverChanged();
    queue.advance(5);
    EXPECT_TRUE(isOpen());
    c.mouseInToast = false;
    c.hoverChanged();
    queue.advance(0.19);
    EXPECT_TRUE(isOpen());
    queue.advance(0.01);
    settle();
    EXPECT_TRUE(isFolded());
}

TEST_F(NotchControllerHover, reorderingHoldsTheListUntilTheDrop)
{
    NotchController& c = *controller;
    openList();
    // While rows are reordered, the fold waits. The full fold delay runs only after reordering
    // ends.
    c.model().actions.setReordering(true);
    hover(false);
    queue.advance(3);
    EXPECT_TRUE(isOpen());
    c.model().actions.setReordering(false);
    queue.advance(0.19);
    EXPECT_TRUE(isOpen());
    queue.advance(0.01);
    settle();
    EXPECT_TRUE(isFolded()) << "the pointer left during the drag";
}

TEST_F(NotchControllerHover, afterADropTheListWaitsForThePointerToLeaveOnce)
{
    // Sets the hold that a drop leaves behind. The first hover opens nothing; only a hover after a
    // leave opens the list, after kExpandDelay.
    NotchControllerTestAccess::setSuppressExpandUntilExit(*controller, true);
    hover(true);
    queue.advance(1);
    EXPECT_TRUE(isFolded());
    hover(false);
    queue.advance(1);
    hover(true);
    queue.advance(NotchController::kExpandDelay);
    queue.runUntilIdle();
    EXPECT_TRUE(isOpen());
}

TEST_F(NotchControllerHover, noExpansionWhileTheAddFieldIsOpenADragRunsOrAMoveAnimates)
{
    struct Case {
        const char* name;
        bool input;
        bool drag;
        bool moving;
    };
    const Case cases[] = {{"add field", true, false, false}, {"drag", false, true, false},
        {"move", false, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NotchController& c = *controller;
        c.isInputOpen = k.input;
        // Each case sets one hold and checks that a one-second hover opens nothing. It then clears
        // all three holds so the next case starts plain.
        NotchControllerTestAccess::setDrag(c, k.drag ? std::optional(Point{200, 200}) : std::nullopt);
        NotchControllerTestAccess::setMoving(c, k.moving);
        hover(true);
        queue.advance(1);
        EXPECT_TRUE(isFolded());
        EXPECT_EQ(willExpand, 0);
        hover(false);
        settle();
        c.isInputOpen = false;
        NotchControllerTestAccess::setDrag(c, std::nullopt);
        NotchControllerTestAccess::setMoving(c, false);
    }
}

TEST_F(NotchControllerHover, reenteringWhileTheListFoldsKeepsTheWindowOpen)
{
    NotchController& c = *controller;
    openList();
    hover(false);
    // After the fold delay, the list is hidden but the window is still expanded, waiting for the
    // fold to finish.
    queue.advance(NotchController::kCollapseDelay);
    ASSERT_FALSE(c.model().isExpanded.peek());
    hover(true);
    queue.advance(NotchController::kExpandDelay);
    // One more turn shows the list, because opening shows it on the turn after the frame change.
    queue.runTurn();
    EXPECT_TRUE(c.model().isExpanded.peek()) << "opened again before the fold completed";
    settle();
    EXPECT_TRUE(isOpen()) << "the fold's finish found the list open and left the window expanded";
    EXPECT_EQ(c.panel().targetFrame(), c.expandedFrame());
}

TEST_F(NotchControllerHover, aFoldWithoutAnimationCallsNothingAndShrinksAtOnce)
{
    NotchController& c = *controller;
    openList();
    // collapse(false) folds without animation: no will-collapse call, and the window is compact at
    // once.
    c.collapse(false);
    EXPECT_TRUE(isFolded());
    EXPECT_TRUE(willCollapse.empty());
    EXPECT_EQ(c.panel().targetFrame(), c.compactFrame());
}

TEST_F(NotchControllerHover, theListAlwaysOpensWithTheLeftoversFolded)
{
    NotchController& c = *controller;
    openList();
    // Open leftovers must not carry over; the next opening shows them folded.
    c.model().actions.setLeftoversOpen(true);
    EXPECT_TRUE(c.model().leftoversOpen.peek());
    c.collapse(false);
    hover(false);
    openList();
    EXPECT_FALSE(c.model().leftoversOpen.peek());
}

TEST_F(NotchControllerHover, foldingTheLeftoversHidesThemForTheDay)
{
    NotchController& c = *controller;
    std::vector<QString> hidden;
    PanelActions actions;
    actions.hideLeftovers = [&](const QString& day) { hidden.push_back(day); };
    c.setActions(actions);
    c.model().actions.setLeftoversOpen(true);
    EXPECT_TRUE(hidden.empty()) << "unfolding calls nothing else";
    // Folding the leftovers passes today's day to hideLeftovers and records it as the day they are
    // hidden on.
    c.model().actions.setLeftoversOpen(false);
    EXPECT_EQ(hidden, std::vector<QString>{store->state().day});
    EXPECT_EQ(c.model().leftoversHiddenOn.peek(), std::optional(store->state().day));
}

TEST_F(NotchControllerHover, theApplicationsActionsPassThroughWithTheControllersOwnFour)
{
    NotchController& c = *controller;
    std::vector<QString> calls;
    PanelActions actions;
    actions.deleteTask = [&](qint64 id) { calls.push_back(QStringLiteral("delete %1").arg(id)); };
    actions.setEditing = [&](const std::optional<EditTarget>&) { calls.push_back(QStringLiteral("app editing")); };
    actions.setAddWarning = [&](const std::optional<QString>&) { calls.push_back(QStringLiteral("app warning")); };
    c.setActions(actions);
    // deleteTask goes to the application. setEditing and setAddWarning stay with the controller,
    // which updates the model, and the application's versions of those two are never called.
    c.model().actions.deleteTask(7);
    c.model().actions.setEditing(EditTarget::newTask());
    c.model().actions.setAddWarning(QStringLiteral("that time has passed"));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("delete 7")});
    EXPECT_EQ(c.model().editing.peek(), std::optional(EditTarget::newTask()));
    EXPECT_EQ(c.model().addWarning.peek(), std::optional<QString>(QStringLiteral("that time has passed")));
}

TEST_F(NotchControllerHover, aWarningLineMakesTheListTaller)
{
    NotchController& c = *controller;
    openList();
    const double before = c.expandedFrame().h();
    // The expanded frame grows with the warning line, and the panel follows at once.
    c.model().actions.setAddWarning(QStringLiteral("3pm has already passed today"));
    EXPECT_GT(c.expandedFrame().h(), before);
    EXPECT_EQ(c.panel().targetFrame(), c.expandedFrame());
    c.model().actions.setAddWarning(std::nullopt);
    EXPECT_EQ(c.expandedFrame().h(), before);
}

TEST_F(NotchControllerHover, aWarningLineGoesWithTheListWhenItFolds)
{
    NotchController& c = *controller;
    // The pointer leaves, or the add shortcut folds the list at once.
    for (const bool pointerLeaves : {true, false}) {
        SCOPED_TRACE(pointerLeaves ? "pointer leaves" : "folded at once");
        openList();
        // A warning set while the list is open must be cleared by either fold path.
        c.model().actions.setAddWarning(QStringLiteral("i couldn't save this task: the disk is full"));
        if (pointerLeaves) {
            hover(false);
        } else {
            c.collapse(false);
            hover(false);
        }
        settle();
        ASSERT_TRUE(isFolded());
        // The add row's draft is gone: a warning about it would be stale at the next opening.
        EXPECT_EQ(c.model().addWarning.peek(), std::nullopt);
    }
}

// MARK: Editing focus

TEST_F(NotchControllerHover, editingOpensTheDoorToTheKeyboardAndClosesIt)
{
    NotchController& c = *controller;
    openList();
    const qint64 id = *store->state().tasks.front().id;
    // The panel takes the keyboard only while something is being edited.
    EXPECT_FALSE(c.panel().allowsKey());
    c.model().actions.setEditing(EditTarget::task(id));
    EXPECT_TRUE(c.panel().allowsKey());
    EXPECT_EQ(c.model().editing.peek(), std::optional(EditTarget::task(id)));

    // Return or Escape with the pointer still on the list: editing ends, the list stays.
    c.model().actions.setEditing(std::nullopt);
    EXPECT_FALSE(c.panel().allowsKey());
    EXPECT_EQ(c.model().editing.peek(), std::nullopt);
    EXPECT_TRUE(isOpen());

    // The same with the pointer gone: the list folds.
    c.model().actions.setEditing(EditTarget::newTask());
    // With the pointer moved off the list, ending the edit folds the list as a leave would.
    pointer.setLocation(Point{5, 5});
    c.model().actions.setEditing(std::nullopt);
    settle();
    EXPECT_TRUE(isFolded());
}

TEST_F(NotchControllerHover, losingTheKeyboardWhileEditingEndsEditing)
{
    NotchController& c = *controller;
    openList();
    c.model().actions.setEditing(EditTarget::newTask());
    pointer.setLocation(Point{5, 5});
    // Losing key status is what a click outside produces. While editing, it ends the edit and,
    // with the pointer away, folds the list.
    c.panel().onResignKey();
    EXPECT_EQ(c.model().editing.peek(), std::nullopt);
    EXPECT_FALSE(c.panel().allowsKey());
    settle();
    EXPECT_TRUE(isFolded()) << "a click outside while editing folds the list";

    hover(false);
    openList();
    pointer.setLocation(Point{5, 5});
    c.panel().onResignKey();
    EXPECT_TRUE(isOpen()) << "losing the keyboard while nothing is edited changes nothing";
}

TEST_F(NotchControllerHover, foldingEndsEditing)
{
    NotchController& c = *controller;
    openList();
    c.model().actions.setEditing(EditTarget::newTask());
    hover(false);
    queue.advance(NotchController::kCollapseDelay);
    // The fold itself ends editing and gives up the keyboard once the collapse delay has run.
    EXPECT_EQ(c.model().editing.peek(), std::nullopt);
    EXPECT_FALSE(c.panel().allowsKey());
}

TEST_F(NotchControllerHover, closuresDoNothingOnceTheControllerIsGone)
{
    // A copy of the closures the controller installed. They are called after the controller is
    // destroyed and its pending timer has run; reaching SUCCEED without a crash is the pass.
    PanelActions installed = controller->model().actions;
    hover(true);
    controller.reset();
    queue.advance(1);
    installed.setEditing(EditTarget::newTask());
    installed.setReordering(false);
    SUCCEED();
}

TEST_F(NotchControllerHover, withReducedMotionTheListStillOpensAndFoldsInTwoSteps)
{
    // With the reduce-motion override on, the window must still grow before the list shows and
    // shrink after the list has gone.
    ReduceMotion::setOverride(true);
    NotchController& c = *controller;
    std::vector<bool> listOpenWhenFramed;
    c.onVisibleFrameChange = [&](const Rect&) { listOpenWhenFramed.push_back(c.model().isExpanded.peek()); };
    openList();
    EXPECT_TRUE(isOpen());
    hover(false);
    queue.advance(NotchController::kCollapseDelay);
    EXPECT_FALSE(c.model().isExpanded.peek());
    settle();
    EXPECT_TRUE(isFolded());
    EXPECT_EQ(listOpenWhenFramed, (std::vector<bool>{false, false}))
        << "the window grows before the list shows and shrinks after it has gone";
}

// Rows deleted from under a still pointer leave Qt with no widget to give the
// window's leave to but the window itself: the list folds all the same, and
// no row keeps its marks meanwhile.
TEST_F(NotchControllerHover, theListFoldsWhenThePointerLeavesAfterRowsWereDeletedUnderIt)
{
    NotchController& c = *controller;
    store->add(QStringLiteral("plan week"), false);
    store->add(QStringLiteral("call the bank"), false);
    openList();
    ASSERT_EQ(rows().size(), 4u);
    // The second row is hovered. Deleting it twice brings the third and then the fourth row under
    // the still pointer, and each takes the marks.
    enterRow(*rows()[1]);
    ASSERT_EQ(hoveredRows(), "reply to emails");
    // Two clicks on the cross under the still pointer: each row that came under it goes.
    for (const char* next : {"plan week", "call the bank"}) {
        store->deleteTask(*rows()[1]->fields().task.id);
        settle();
        EXPECT_EQ(hoveredRows(), next) << "the row that came under the pointer";
    }
    ASSERT_TRUE(isOpen());

    pointer.setLocation(Point{300, 900});
    // A leave sent to the panel itself, with no row in between, must still clear the row marks and
    // start the fold.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&c.panel(), &leave);
    EXPECT_EQ(hoveredRows(), "") << "no row shows its marks once the pointer left";
    queue.advance(NotchController::kCollapseDelay);
    settle();
    EXPECT_TRUE(isFolded());
}

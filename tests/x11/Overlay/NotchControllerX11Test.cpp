/*
 * End-to-end tests of the character panel on a real X server, beside an ordinary window that holds
 * the keyboard and counts the presses it gets. Each test builds a controller through make(),
 * drives the pointer with QCursor and xdotool, and waits by polling. It then checks the panel's
 * geometry, the model's state, the X server's input focus and stacking order, and pixels of the
 * whole screen. The row tests replace the store after resetting the controller, in that order, and
 * wire PanelActions straight to the store. Screens are saved through the snapshot helper, or
 * through ImageMagick's import when a snapshot directory is set.
 */
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "platform/Panels/Panel.h"

#include "support/Snapshot.h"
#include "x11/support/CharacterTest.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace brindo;

namespace {

using test::ButtonGuard;
using test::pressAndCarry;
using test::xdotool;

// The upper bound of each poll; qWaitFor returns as soon as its condition holds, so a passing test
// rarely waits this long.
constexpr int kWaitMs = 5000;

// The connection Qt itself talks to the X server on, so these queries see the same server the
// panels were made on.
xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t inputFocus()
{
    // A round trip to the server; xcb hands the reply over to be released with free, which the
    // unique_ptr does.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr), &std::free);
    // A failed reply gives XCB_NONE, which matches no widget's window, so a focus check then fails
    // instead of reading a null reply.
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

xcb_window_t windowOf(const QWidget& widget)
{
    // winId makes the native window if the widget has none yet, so this always names a real X
    // window.
    return static_cast<xcb_window_t>(widget.winId());
}

// An ordinary window that has the keyboard and counts the clicks it gets.
class Editor final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Counted only when a press reaches this window, so a click through the drag overlay shows
        // up here and one that the overlay catches does not.
        ++presses;
        // Passes the event on, so the widget's default handling still runs.
        QWidget::mousePressEvent(event);
    }
};

// Each test starts with one task in the store and the editor active, holding the keyboard.
class NotchControllerX11Test : public test::CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The list needs at least one row for the title and focus test to click.
        store->add(QStringLiteral("reply to emails"), false);

        editor.setWindowTitle(QStringLiteral("editor"));
        // Light, and under the list, so screenshots show the character's shape.
        editor.setAutoFillBackground(true);
        QPalette light = editor.palette();
        light.setColor(QPalette::Window, QColor(0xE8, 0xE4, 0xDC));
        editor.setPalette(light);
        // Spans x 200 to 1700 and y 60 to 960, so the pointer's resting place (960, 700) and the
        // open list both lie on the editor.
        editor.setGeometry(200, 60, 1500, 900);
        editor.show();
        // Waiting until the editor is active means every focus check compares against a window
        // that had the keyboard before the panel existed.
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, kWaitMs));
    }

    void saveScreen(const QString& name)
    {
        // grabWindow(0) grabs the root window, so the panels show in the picture along with the
        // editor.
        test::saveSnapshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
    }

    Editor editor;
};

} // namespace

TEST_F(NotchControllerX11Test, theCharacterAppearsAtTheTopCentreWithoutTakingFocus)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    const QRect where = c.panel().geometry();
    EXPECT_EQ(where.top(), 0);
    // 960 is half of the 1920-pixel-wide screen these tests expect; the tolerance of 1 allows for
    // an odd width's rounding.
    EXPECT_NEAR(where.center().x(), 960, 1);
    EXPECT_EQ(where.height(), 24) << "no top bar here: the shortest row";
    // Gives any focus change the panel might cause time to reach the server before the checks.
    QTest::qWait(200);
    EXPECT_TRUE(editor.isActiveWindow());
    // Asks the X server itself, not only Qt's idea of the active window.
    EXPECT_EQ(inputFocus(), windowOf(editor));
    saveScreen(QStringLiteral("x11-notch-controller-compact"));

    // A click on the character, with nothing to edit, takes no focus either.
    QCursor::setPos(where.center());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTest::qWait(300);
    EXPECT_EQ(inputFocus(), windowOf(editor));
}

TEST_F(NotchControllerX11Test, restingThePointerOnTheCharacterOpensTheList)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    // Only resting the pointer, no click: hovering alone should open the list.
    QCursor::setPos(c.panel().geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek(); }, kWaitMs));
    EXPECT_TRUE(c.windowIsExpanded());
    // Anything over 100 pixels is well past the 24-pixel compact row, so the window has grown for
    // the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.panel().geometry().height() > 100; }, kWaitMs));
    QTest::qWait(500);
    EXPECT_EQ(inputFocus(), windowOf(editor)) << "opening the list takes no focus";
    saveScreen(QStringLiteral("x11-notch-controller-expanded"));

    // A point on the editor well below the list, so the pointer has left the panel.
    QCursor::setPos(960, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.windowIsExpanded(); }, kWaitMs));
}

TEST_F(NotchControllerX11Test, clickingATitleTakesTheKeyboardAndEscapeGivesItBack)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    QCursor::setPos(c.panel().geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek() && c.rootView().listView(); }, kWaitMs));
    // Lets the opening settle so the rows' geometry is final before a point on a title is mapped
    // to the screen.
    QTest::qWait(600);

    const QList<TaskRowView*> rows = c.rootView().listView()->findChildren<TaskRowView*>();
    ASSERT_FALSE(rows.isEmpty());
    TaskRowView* row = rows.front();
    // Laid out with the fixture's measurer from the row's own fields and width, so the title's
    // centre matches where the row draws it.
    const TaskRowView::Layout layout = TaskRowView::layout(row->fields(), row->width(), measurer);
    const QPoint title = row->mapToGlobal(layout.title.center().toPoint());
    QCursor::setPos(title);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().editing.peek().has_value(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocus() == windowOf(c.panel()); }, kWaitMs))
        << "the panel has the keyboard while the title edits";
    EXPECT_TRUE(c.panel().allowsKey());
    saveScreen(QStringLiteral("x11-notch-controller-editing"));

    // xdotool sends the key to the focused window, which at this point is the panel.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.model().editing.peek().has_value(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inputFocus() == windowOf(editor); }, kWaitMs))
        << "the keyboard goes back to the window that had it";
    EXPECT_FALSE(c.panel().allowsKey());
    EXPECT_TRUE(c.windowIsExpanded()) << "the pointer is still on the list";
}

TEST_F(NotchControllerX11Test, theDragTargetOverlayLetsClicksThrough)
{
    NotchController& c = make();
    DragSpotsOverlay& overlay = c.overlay();
    const Screen screen = *screens.mainScreen();
    // One spot, highlighted at once, so the overlay shows as it does mid-drag.
    overlay.show(screen, {{GhostSpot::bottomLeft, Rect(8, 8, 182, 24)}});
    overlay.highlight(GhostSpot::bottomLeft);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay.panel(), kWaitMs));
    // The overlay fades in, so the test waits for full alpha before the screenshot and the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.panel().alpha() >= 1; }, kWaitMs));
    saveScreen(QStringLiteral("x11-drag-spots-overlay"));

    // Counted from here, so presses from earlier steps do not count.
    const int before = editor.presses;
    // The editor's centre, (950, 510), which the comment below places beneath the veil.
    QCursor::setPos(editor.geometry().center());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.presses > before; }, kWaitMs))
        << "the click reached the window beneath the veil";

    overlay.hide();
    // Hiding may take a moment, so the test polls until the panel is out of the window order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.panel().isOrderedIn(); }, kWaitMs));
}

namespace {

// The whole screen as the X server shows it, through ImageMagick's import,
// into BRINDO_SNAPSHOT_DIR when that is set.
void importScreen(const QString& name)
{
    // Without the directory, or without import on the PATH, nothing is saved and the test goes on.
    const QString dir = qEnvironmentVariable("BRINDO_SNAPSHOT_DIR");
    if (dir.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        return;
    }
    // execute blocks until import exits, so the picture is taken before the test moves on.
    QProcess::execute(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// The window's place in the root window's stacking order (higher is nearer
// the viewer), through the child of the root that holds it.
int stackingIndex(xcb_window_t window)
{
    xcb_connection_t* c = connection();
    // Walks up the parents, because a window manager may reparent the window into a frame; only
    // the root's direct child has a place in the root's stacking order.
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        // A failed query, for instance for a window already gone, gives -1.
        if (!tree) {
            return -1;
        }
        if (tree->parent == tree->root) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> top(
                xcb_query_tree_reply(c, xcb_query_tree(c, tree->root), nullptr), &std::free);
            // The X server lists a window's children from bottom to top, so a higher index is
            // nearer the viewer.
            const xcb_window_t* children = xcb_query_tree_children(top.get());
            for (int i = 0; i < xcb_query_tree_children_length(top.get()); ++i) {
                if (children[i] == window) {
                    return i;
                }
            }
            // -1 when the child cannot be found among the root's children.
            return -1;
        }
        // Without a reparenting window manager the loop ends on its first pass; with one, it
        // climbs through the frames.
        window = tree->parent;
    }
}

} // namespace

TEST_F(NotchControllerX11Test, draggingTheCharacterToTheBottomLeftSpot)
{
    NotchController& c = make();
    std::vector<GhostPlacement> drops;
    // Each drop is recorded, so the test can check that exactly one drop came.
    c.onDropped = [&](const GhostPlacement& placement) { drops.push_back(placement); };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    const QRect start = c.panel().geometry();
    // The bottom-left spot: 8 in from the left and bottom edges, as high as the top bar (24 here).
    const QRect spot(8, 1080 - 8 - start.height(), start.width(), start.height());

    ButtonGuard button;
    // Presses on the character's centre and carries it by the offset to the spot's centre, leaving
    // the button down.
    ASSERT_TRUE(pressAndCarry(start.center(), spot.center() - start.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.overlay().highlighted() == GhostSpot::bottomLeft; }, kWaitMs))
        << "the spot the drop would snap to lights up";
    // An offset is held only while a drag is going on.
    EXPECT_TRUE(c.dragOffset());
    EXPECT_TRUE(c.overlay().panel().isOrderedIn());
    // A Manhattan distance under 80 pixels: the dragged pill follows the pointer roughly, not to
    // the pixel.
    EXPECT_LT((c.panel().geometry().center() - spot.center()).manhattanLength(), 80) << "the pill is under the pointer";
    QTest::qWait(250);
    // Both sides go through stackingIndex, so under a reparenting window manager the frames are
    // compared, not the client windows.
    EXPECT_GT(stackingIndex(windowOf(c.panel())), stackingIndex(windowOf(c.overlay().panel())))
        << "the character stays in front of the drop targets";
    importScreen(QStringLiteral("x11-drag-mid-bottom-left"));

    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    // The button is up from here on; the guard is told so.
    button.held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, kWaitMs));
    // Exactly one drop, naming the bottom-left spot.
    EXPECT_EQ(drops, std::vector<GhostPlacement>{GhostPlacement::spot(GhostSpot::bottomLeft)});
    EXPECT_EQ(c.chosen, GhostPlacement::spot(GhostSpot::bottomLeft));
    EXPECT_FALSE(c.dragOffset());
    // Snapped exactly to the spot's rectangle, y = 1080 - 8 - 24 = 1048 for the compact row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.panel().geometry() == spot; }, kWaitMs))
        << "at rest on the spot, not " << c.panel().geometry().x() << ',' << c.panel().geometry().y();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.overlay().panel().isOrderedIn(); }, kWaitMs)) << "the veil is gone";
    QTest::qWait(300);
    importScreen(QStringLiteral("x11-drag-dropped-bottom-left"));
}

TEST_F(NotchControllerX11Test, draggingTheCharacterToAFreePlace)
{
    NotchController& c = make();
    std::vector<GhostPlacement> drops;
    c.onDropped = [&](const GhostPlacement& placement) { drops.push_back(placement); };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    const QRect start = c.panel().geometry();
    // Far from every screen edge, so no spot should be within reach.
    const QPoint place(700, 600);

    ButtonGuard button;
    ASSERT_TRUE(pressAndCarry(start.center(), place - start.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.panel().geometry().contains(place); }, kWaitMs));
    EXPECT_EQ(c.overlay().highlighted(), std::nullopt) << "no spot within reach";
    QTest::qWait(250);
    importScreen(QStringLiteral("x11-drag-mid-free"));

    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    button.held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, kWaitMs));
    ASSERT_TRUE(drops.front().asFree());
    const GhostPlacement::Free free = *drops.front().asFree();
    // The pill's centre, as fractions of the screen (y measured upwards).
    EXPECT_NEAR(free.x, 700.0 / 1920, 0.01);
    // 600 down from the top of a 1080-high screen is (1080 - 600) / 1080 ≈ 0.444 up from the
    // bottom; x is 700 / 1920 ≈ 0.365.
    EXPECT_NEAR(free.y, (1080.0 - 600) / 1080, 0.01);
    QTest::qWait(600);
    // Within 8 pixels of where it was released, after time enough for any snapping to have shown.
    EXPECT_LT((c.panel().geometry().center() - place).manhattanLength(), 8) << "it stays where it was dropped";
    EXPECT_FALSE(c.overlay().panel().isOrderedIn());
    importScreen(QStringLiteral("x11-drag-dropped-free"));
}

namespace {

// The list's rows as they stand, top first.
std::vector<TaskRowView*> shownRows(NotchController& c)
{
    std::vector<TaskRowView*> rows;
    if (ExpandedPanelView* list = c.rootView().listView()) {
        // Rows that are no longer shown are left out by the visibility check.
        for (TaskRowView* row : list->findChildren<TaskRowView*>()) {
            if (row->isVisible()) {
                rows.push_back(row);
            }
        }
    }
    // findChildren returns rows in child order, which after a move need not be the order on
    // screen; sorting by y gives the order the user sees.
    std::sort(rows.begin(), rows.end(), [](TaskRowView* a, TaskRowView* b) { return a->y() < b->y(); });
    return rows;
}

QStringList titlesOf(const std::vector<TaskRowView*>& rows)
{
    QStringList titles;
    for (TaskRowView* row : rows) {
        titles.append(row->fields().task.title);
    }
    return titles;
}

// The rows that say they show their marks, and those whose cross the screen
// shows: the cross drawn over what lies beside it.
struct Marks {
    QString hovered;
    QString painted;
};

Marks marksOf(NotchController& c)
{
    // One grab serves every row of this call.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    Marks marks;
    for (TaskRowView* row : shownRows(c)) {
        const QString title = row->fields().task.title;
        if (row->isHovered() || row->controlsShown()) {
            marks.hovered += (marks.hovered.isEmpty() ? QString() : QStringLiteral(" + ")) + title;
        }
        const TaskRowView::Layout at = row->currentLayout();
        const QRect cross(row->mapToGlobal(at.deleteControl.topLeft().toPoint()), at.deleteControl.size().toSize());
        // Blank row just left of the controls, filled as the row is.
        const QPoint blank(static_cast<int>(at.titleArea.right()) - 2, at.deleteControl.center().toPoint().y());
        const QColor beside = screen.pixelColor(row->mapToGlobal(blank));
        int inked = 0;
        for (int y = cross.top(); y <= cross.bottom(); ++y) {
            for (int x = cross.left(); x <= cross.right(); ++x) {
                const QColor pixel = screen.pixelColor(x, y);
                // Inked when the red, green and blue differences add up to over 60; a dark pixel
                // (40,40,40) on the editor-like (232,228,220) differs by 192+188+180 = 560.
                if (std::abs(pixel.red() - beside.red()) + std::abs(pixel.green() - beside.green())
                        + std::abs(pixel.blue() - beside.blue())
                    > 60) {
                    ++inked;
                }
            }
        }
        // At least four inked pixels count as a drawn cross, so a single stray pixel does not.
        if (inked >= 4) {
            marks.painted += (marks.painted.isEmpty() ? QString() : QStringLiteral(" + ")) + title;
        }
    }
    return marks;
}

// Whether the marks come to show on `title`'s row alone, in the rows' state
// and on screen; says what shows when they do not.
::testing::AssertionResult marksSettle(NotchController& c, const QString& title)
{
    Marks marks;
    if (QTest::qWaitFor(
            [&] {
                // Kept from the last poll, so a failure reports what the screen showed when time
                // ran out.
                marks = marksOf(c);
                return marks.hovered == title && marks.painted == title;
            },
            kWaitMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "marks on \"" << marks.hovered.toStdString() << "\", on screen on \""
                                         << marks.painted.toStdString() << "\", not on \"" << title.toStdString()
                                         << "\" alone";
}

} // namespace

// After a click on a row's control moves the rows under the still pointer,
// the row now under the pointer shows its marks; when the pointer then moves
// to another row, that row alone shows them, on screen as in the row's state.
TEST_F(NotchControllerX11Test, afterRowsMoveUnderThePointerOnlyTheRowUnderItShowsItsMarks)
{
    // Each case clicks one control on the second of three rows and names the order that should
    // follow.
    struct Case {
        const char* name;
        // The control clicked on the second row.
        std::function<QRectF(const TaskRowView::Layout&)> control;
        QStringList after;
        // Where the pointer then goes: rows down (up when negative).
        int rowsOn;
    };
    // The store starts as write intro, reply to emails, plan week; for example, a tick moves the
    // ticked second row to the end, leaving plan week under the pointer, and one row up is write
    // intro.
    const Case cases[] = {
        {"move up", [](const TaskRowView::Layout& at) { return *at.moveUp; },
            {"reply to emails", "write intro", "plan week"}, 1},
        {"delete", [](const TaskRowView::Layout& at) { return at.deleteControl; }, {"write intro", "plan week"}, -1},
        {"tick", [](const TaskRowView::Layout& at) { return at.tick; }, {"write intro", "plan week", "reply to emails"},
            -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Parks the pointer on the editor, so the new panel starts compact and the list opens only
        // when the pointer comes to it.
        QCursor::setPos(960, 700);
        // The controller goes before the store it was made with is replaced.
        controller.reset();
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        for (const char* title : {"write intro", "reply to emails", "plan week"}) {
            store->add(QString::fromUtf8(title), false);
        }
        NotchController& c = make();
        PanelActions actions;
        // The actions act on the store directly, so the list changes only through its updates.
        actions.move = [this](qint64 id, int index) { store->move(id, index); };
        actions.deleteTask = [this](qint64 id) { store->deleteTask(id); };
        actions.setDone = [this](qint64 id, bool done) { store->setDone(done, id); };
        c.setActions(actions);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
        QCursor::setPos(c.panel().geometry().center());
        // All three rows must be shown before the second one is picked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek() && shownRows(c).size() == 3; }, kWaitMs));
        QTest::qWait(600);

        // A QPointer goes null if the click deletes the row, instead of dangling.
        QPointer<TaskRowView> second = shownRows(c)[1];
        const QPoint control = second->mapToGlobal(k.control(second->currentLayout()).center().toPoint());
        // Later one step of a row's height and its gap, as xdotool or a quick hand moves.
        const int step = k.rowsOn * (second->height() + static_cast<int>(TaskRowView::kRowGap));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(control.x()), QString::number(control.y())}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return second->controlsShown(); }, kWaitMs));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return titlesOf(shownRows(c)) == k.after; }, kWaitMs))
            << titlesOf(shownRows(c)).join(", ").toStdString();
        // after[1] is whatever now stands in the second slot, under the pointer that has not
        // moved.
        const QString nowUnder = k.after[1];
        EXPECT_TRUE(marksSettle(c, nowUnder)) << "the row that came under the still pointer";
        importScreen(QStringLiteral("x11-row-marks-%1-clicked").arg(QString::fromUtf8(k.name).replace(' ', '-')));

        // The "--" keeps a negative step from being read as an option by xdotool.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"),
            QString::number(step)}));
        // For the move-up case this is after[2], plan week; for the others after[0], write intro.
        EXPECT_TRUE(marksSettle(c, k.after[1 + k.rowsOn])) << "the pointer moved on";
        importScreen(QStringLiteral("x11-row-marks-%1-moved").arg(QString::fromUtf8(k.name).replace(' ', '-')));
    }
    QCursor::setPos(960, 700);
}

// Two clicks on the cross the pointer rests on delete the row under it and
// then the row that slid into its place; the pointer then goes. The list
// folds however the rows changed under the still pointer, and while the
// pointer rests on the undo toast instead the list stays open with no row
// marked, on screen as in the rows' state.
TEST_F(NotchControllerX11Test, theListFoldsWhenThePointerLeavesAfterTwoDeletesUnderIt)
{
    struct Case {
        const char* name;
        // The pointer goes onto the undo toast hanging under the list.
        bool ontoToast;
    };
    // The same two deletes, then the pointer leaves either far away or, as the controller is told,
    // onto the toast.
    for (const Case& k : {Case{"far away", false}, Case{"onto the toast", true}}) {
        SCOPED_TRACE(k.name);
        QCursor::setPos(960, 700);
        controller.reset();
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        // Five tasks, so after two deletes three rows remain and the list is still more than one
        // row.
        for (const char* title : {"write intro", "reply to emails", "plan week", "call the bank", "book tickets"}) {
            store->add(QString::fromUtf8(title), false);
        }
        NotchController& c = make();
        PanelActions actions;
        // As the application does: the list is laid out again within the click.
        actions.deleteTask = [this, &c](qint64 id) {
            store->deleteTask(id);
            c.relayout(false);
        };
        c.setActions(actions);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
        QCursor::setPos(c.panel().geometry().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek() && shownRows(c).size() == 5; }, kWaitMs));
        QTest::qWait(600);

        // The cross where the user sees it on the second row, a point on the screen.
        QPointer<TaskRowView> second = shownRows(c)[1];
        const QPoint cross = second->mapToGlobal(second->currentLayout().deleteControl.center().toPoint());
        // The open list's frame, kept to check at the end that the editor shows through where it
        // was.
        const QRect listArea = c.panel().geometry();
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(cross.x()), QString::number(cross.y())}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return second->controlsShown(); }, kWaitMs));
        // The first click removes reply to emails; plan week slides under the pointer and the
        // second click removes it.
        const QStringList afterEach[] = {{"write intro", "plan week", "call the bank", "book tickets"},
            {"write intro", "call the bank", "book tickets"}};
        for (const QStringList& after : afterEach) {
            // A hand's pause: the second click is no double click.
            QTest::qWait(600);
            ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return titlesOf(shownRows(c)) == after; }, kWaitMs))
                << titlesOf(shownRows(c)).join(", ").toStdString();
            EXPECT_TRUE(marksSettle(c, after[1])) << "the row that slid under the still pointer";
        }
        importScreen(QStringLiteral("x11-two-deletes-%1-clicked").arg(QString::fromUtf8(k.name).replace(' ', '-')));

        // Set before the pointer moves, as the application would report the pointer entering the
        // toast.
        c.mouseInToast = k.ontoToast;
        // (300, 900) is on the editor, away from the list.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("900")}));
        if (k.ontoToast) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.panel().isHovered(); }, kWaitMs));
            // An empty title: no row is marked, in state or on screen.
            EXPECT_TRUE(marksSettle(c, QString())) << "the pointer left the list";
            // Longer than the fold's fifth-of-a-second wait, so an open list here is held by the
            // toast.
            QTest::qWait(500);
            EXPECT_TRUE(c.model().isExpanded.peek()) << "the toast holds the list open";
            importScreen(QStringLiteral("x11-two-deletes-on-toast"));
            // Off the toast, as the application tells it.
            c.mouseInToast = false;
            // Makes the controller weigh the hover again now that the toast no longer holds it.
            c.hoverChanged();
        }
        // The fold takes a fifth of a second's wait and a quarter's animation.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.windowIsExpanded() && c.panel().geometry().height() == 24; }, 2000))
            << "the list folds: " << c.panel().geometry().height() << " high";
        QTest::qWait(200);
        // On screen the editor shows where the list was.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The colour the editor's palette was given in SetUp.
        EXPECT_EQ(screen.pixelColor(listArea.center()), QColor(0xE8, 0xE4, 0xDC));
        importScreen(QStringLiteral("x11-two-deletes-%1-left").arg(QString::fromUtf8(k.name).replace(' ', '-')));
    }
    // Leaves the pointer on the editor, away from any panel, for whatever test runs next.
    QCursor::setPos(960, 700);
}

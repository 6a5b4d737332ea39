#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Overlay/Views/ExpandedPanelView.h"
#include "app/Overlay/Views/NotchRootView.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/Panel.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include "support/Snapshot.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t inputFocus()
{
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr), &std::free);
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

xcb_window_t windowOf(const QWidget& widget)
{
    return static_cast<xcb_window_t>(widget.winId());
}

// Real input through the X server, as a user's would arrive.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// An ordinary window that has the keyboard and counts the clicks it gets.
class Editor final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

class NotchControllerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "needs xdotool";
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        store->add(QStringLiteral("write intro"), false);
        store->add(QStringLiteral("reply to emails"), false);
        // The pointer starts away from the top of the screen.
        QCursor::setPos(960, 700);

        editor.setWindowTitle(QStringLiteral("editor"));
        // Light, and under the list, so screenshots show the character's shape.
        editor.setAutoFillBackground(true);
        QPalette light = editor.palette();
        light.setColor(QPalette::Window, QColor(0xE8, 0xE4, 0xDC));
        editor.setPalette(light);
        editor.setGeometry(200, 60, 1500, 900);
        editor.show();
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, kWaitMs));
    }

    NotchController& make()
    {
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, clock, queue, measurer, windowSystem});
        return *controller;
    }

    void saveScreen(const QString& name)
    {
        test::saveSnapshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
    }

    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    QtPointer pointer{screens};
    QtTextMeasurer measurer;
    std::shared_ptr<X11WindowSystem> windowSystem;
    std::unique_ptr<TaskStore> store;
    Editor editor;
    std::unique_ptr<NotchController> controller;
};

} // namespace

TEST_F(NotchControllerX11Test, theCharacterAppearsAtTheTopCentreWithoutTakingFocus)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    const QRect where = c.panel().geometry();
    EXPECT_EQ(where.top(), 0);
    EXPECT_NEAR(where.center().x(), 960, 1);
    EXPECT_EQ(where.height(), 24) << "no top bar here: the shortest row";
    QTest::qWait(200);
    EXPECT_TRUE(editor.isActiveWindow());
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
    QCursor::setPos(c.panel().geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek(); }, kWaitMs));
    EXPECT_TRUE(c.windowIsExpanded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.panel().geometry().height() > 100; }, kWaitMs));
    QTest::qWait(500);
    EXPECT_EQ(inputFocus(), windowOf(editor)) << "opening the list takes no focus";
    saveScreen(QStringLiteral("x11-notch-controller-expanded"));

    QCursor::setPos(960, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.windowIsExpanded(); }, kWaitMs));
}

TEST_F(NotchControllerX11Test, clickingATitleTakesTheKeyboardAndEscapeGivesItBack)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    QCursor::setPos(c.panel().geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().isExpanded.peek() && c.rootView().listView(); }, kWaitMs));
    QTest::qWait(600);

    const QList<TaskRowView*> rows = c.rootView().listView()->findChildren<TaskRowView*>();
    ASSERT_FALSE(rows.isEmpty());
    TaskRowView* row = rows.front();
    const TaskRowView::Layout layout = TaskRowView::layout(row->fields(), row->width(), measurer);
    const QPoint title = row->mapToGlobal(layout.title.center().toPoint());
    QCursor::setPos(title);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return c.model().editing.peek().has_value(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocus() == windowOf(c.panel()); }, kWaitMs))
        << "the panel has the keyboard while the title edits";
    EXPECT_TRUE(c.panel().allowsKey());
    saveScreen(QStringLiteral("x11-notch-controller-editing"));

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
    overlay.show(screen, {{GhostSpot::bottomLeft, Rect(8, 8, 182, 24)}});
    overlay.highlight(GhostSpot::bottomLeft);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay.panel(), kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.panel().alpha() >= 1; }, kWaitMs));
    saveScreen(QStringLiteral("x11-drag-spots-overlay"));

    const int before = editor.presses;
    QCursor::setPos(editor.geometry().center());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.presses > before; }, kWaitMs))
        << "the click reached the window beneath the veil";

    overlay.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.panel().isOrderedIn(); }, kWaitMs));
}

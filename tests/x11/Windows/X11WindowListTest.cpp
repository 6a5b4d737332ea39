/*
 * Checks against a live X display and its window manager what X11WindowList reports for a window
 * of this process and for one of another program, and that X11WorkspaceNotifications signals
 * openings, activation, full screen and workspace switches. SetUp opens an X11Connection and
 * builds the list over it with the fixture's QtScreens. find() looks a window up by id in the
 * list's current snapshot. Every check polls with QTest::qWaitFor, since the window manager
 * answers asynchronously.
 */
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Windows/X11WindowList.h"
#include "platform/Windows/X11WorkspaceNotifications.h"
#include "platform/X11/X11Connection.h"

#include "x11/support/OtherProgram.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace brindo;
using brindo::test::OtherProgram;
using brindo::test::runTool;

namespace {

// The most each poll waits; qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

class X11WindowListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = X11Connection::open();
        // No display fails the test rather than skipping it, and the list is built only over an
        // open connection.
        ASSERT_TRUE(connection) << "needs an X display";
        list = std::make_unique<X11WindowList>(connection, screens);
    }

    // Gives nullopt both when the list cannot be read and when the window is not in it, so a
    // waiting caller treats the two alike.
    std::optional<WindowInfo> find(quint32 id)
    {
        const auto windows = list->onScreenWindows();
        if (!windows) {
            return std::nullopt;
        }
        for (const WindowInfo& window : *windows) {
            if (window.id == id) {
                return window;
            }
        }
        return std::nullopt;
    }

    QtMainQueue queue;
    QtScreens screens{queue};
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11WindowList> list;
};

} // namespace

TEST_F(X11WindowListTest, seesOurWindowWithItsFrameOwnerAndState)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("listed"));
    window.setGeometry(300, 200, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    // The X window id, narrowed to the quint32 the list reports.
    const auto id = quint32(window.winId());

    std::optional<WindowInfo> info;
    // The window manager adds its frame a moment after mapping.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            info = find(id);
            // The frame geometry must also differ from the client geometry, which shows a frame
            // was added; bounds are compared after screens.fromQt converts them to the list's
            // coordinates.
            return info && info->bounds == screens.fromQt(QRectF(window.frameGeometry()))
                && window.frameGeometry() != window.geometry();
        },
        kWaitMs))
        << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    EXPECT_EQ(info->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(info->pid, list->ownProcessId());
    EXPECT_TRUE(info->ownerName && !info->ownerName->isEmpty());
    EXPECT_EQ(info->type, WindowType::normal);
    EXPECT_EQ(info->layer, WindowLayer::normal);
    EXPECT_FALSE(info->isFullScreen);
    EXPECT_FALSE(info->alpha);

    window.showFullScreen();
    // A full-screen window is expected to cover the main screen's whole frame.
    const Rect whole = screens.mainScreen()->frame;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            info = find(id);
            return info && info->isFullScreen && info->bounds == whole;
        },
        kWaitMs));

    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find(id); }, kWaitMs)) << "a hidden window is not on screen";
}

TEST_F(X11WindowListTest, seesAnotherProgramsWindowFrontFirstAndActive)
{
    OtherProgram other(QStringLiteral("brindo-other-list"), QStringLiteral("300x80+500+400"));
    ASSERT_NE(other.window(), 0u);
    // With --sync, xdotool returns only once the window is active.
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window())}));
    std::optional<WindowInfo> info;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            info = find(quint32(other.window()));
            return info && info->isActive;
        },
        kWaitMs));
    EXPECT_EQ(info->ownerName, QStringLiteral("Xmessage"));
    EXPECT_NE(info->pid, list->ownProcessId());
    const auto windows = list->onScreenWindows();
    ASSERT_TRUE(windows && !windows->empty());
    // The list is ordered front to back, so the just-activated window comes first.
    EXPECT_EQ(windows->front().id, other.window()) << "the active window is in front";

    // The window manager's "above" state is expected to be reported as the floating layer.
    ASSERT_TRUE(runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), other.hexWindow(),
        QStringLiteral("-b"), QStringLiteral("add,above")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            info = find(quint32(other.window()));
            return info && info->layer == WindowLayer::floating;
        },
        kWaitMs));
}

TEST_F(X11WindowListTest, workspaceNotificationsReportOpeningActivatingAndFullScreen)
{
    X11WorkspaceNotifications workspace(connection);
    QSignalSpy windows(&workspace, &WorkspaceNotifications::windowsChanged);
    QSignalSpy active(&workspace, &WorkspaceNotifications::activeWindowChanged);
    QSignalSpy switched(&workspace, &WorkspaceNotifications::workspaceChanged);

    OtherProgram other(QStringLiteral("brindo-other-notify"), QStringLiteral("300x80+200+300"));
    ASSERT_NE(other.window(), 0u);
    // Another program's new window alone should raise windowsChanged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.count() > 0; }, kWaitMs));
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window())}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return active.count() > 0; }, kWaitMs));

    // Full screen in place changes no root property: the active window's state does.
    active.clear();
    ASSERT_TRUE(runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), other.hexWindow(),
        QStringLiteral("-b"), QStringLiteral("add,fullscreen")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return active.count() > 0; }, kWaitMs));

    // The tool's result is not checked here: the workspaceChanged signal is what confirms the
    // switch.
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return switched.count() > 0; }, kWaitMs));
    // The display is shared with the next test: the first workspace is back
    // before this one ends, not merely asked for.
    switched.clear();
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return switched.count() > 0; }, kWaitMs));
}

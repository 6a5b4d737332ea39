/*
 * Checks against a live X display that FullScreenWatcher and NotchClashWatcher report other
 * programs' windows through their callbacks. The fixture opens one X connection and builds the
 * window list and workspace notifications on it. Each test opens another program's window with
 * OtherProgram and drives it with xdotool or wmctrl. It then waits up to kWaitMs for the booleans
 * the watcher's callback appended to `reports`. Each watcher is built only after the window it
 * should see already exists.
 */
#include "app/App/FullScreenWatcher.h"
#include "app/App/NotchClashWatcher.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Windows/X11WindowList.h"
#include "platform/Windows/X11WorkspaceNotifications.h"
#include "platform/X11/X11Connection.h"

#include "x11/support/OtherProgram.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace brindo;
using brindo::test::OtherProgram;
using brindo::test::runTool;

namespace {

constexpr int kWaitMs = 5000;

class WatchersX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = X11Connection::open();
        // When no display opens, the assert ends the test here, so `list` and `workspace` stay
        // null and no test body runs.
        ASSERT_TRUE(connection) << "needs an X display";
        list = std::make_unique<X11WindowList>(connection, screens);
        workspace = std::make_unique<X11WorkspaceNotifications>(connection);
    }

    // Whether the window manager has made this window the active one.
    bool isActive(quint64 window)
    {
        // The result is checked for truth before it is iterated, so an unreadable window list
        // counts as "not active" and the wait keeps polling.
        const auto windows = list->onScreenWindows();
        return windows && std::any_of(windows->begin(), windows->end(), [window](const WindowInfo& info) {
            return info.id == window && info.isActive;
        });
    }

    static bool wmctrl(const QStringList& arguments)
    {
        // True only when the tool ran; its output is dropped.
        return runTool(QStringLiteral("wmctrl"), arguments).has_value();
    }

    QtMainQueue queue;
    QtScreens screens{queue};
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11WindowList> list;
    std::unique_ptr<X11WorkspaceNotifications> workspace;
    // Each callback call appends here. Tests compare the whole sequence, so a repeated or extra
    // report fails them as surely as a missing one.
    std::vector<bool> reports;
};

} // namespace

TEST_F(WatchersX11Test, anotherProgramGoingFullScreenIsReportedAndItsReturn)
{
    OtherProgram other(QStringLiteral("brindo-other-full"), QStringLiteral("300x80+400+400"));
    ASSERT_NE(other.window(), 0u);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window())});
    // Only the active window's full screen counts: the activation is seen done first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(other.window()); }, kWaitMs));
    // Built after the window is active but not yet full screen, so construction itself must report
    // nothing.
    FullScreenWatcher watcher(*list, *workspace, screens, queue, [&](bool on) { reports.push_back(on); });
    EXPECT_TRUE(reports.empty());

    ASSERT_TRUE(wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), other.hexWindow(), QStringLiteral("-b"), QStringLiteral("add,fullscreen")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports == std::vector<bool>{true}; }, kWaitMs));

    ASSERT_TRUE(wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), other.hexWindow(), QStringLiteral("-b"), QStringLiteral("remove,fullscreen")}));
    // Exact equality: one true followed by one false, with no repeats in between.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports == std::vector<bool>{true, false}; }, kWaitMs));
}

TEST_F(WatchersX11Test, aWindowOverTheTopCentreClashesUntilItLeaves)
{
    const Rect main = screens.mainScreen()->frame;
    // Centred at the top of the screen, over where the character sits.
    const int x = int(main.midX()) - 150;
    OtherProgram other(QStringLiteral("brindo-other-clash"), QStringLiteral("300x80+%1+0").arg(x));
    ASSERT_NE(other.window(), 0u);
    NotchClashWatcher watcher(*list, *workspace, screens, queue, [&](bool on) { reports.push_back(on); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports == std::vector<bool>{true}; }, kWaitMs));

    // Timed from before the move: the window manager's notice of it may start
    // the clearing some time before this test sees that it has.
    QElapsedTimer sinceMissed;
    sinceMissed.start();
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(other.window()),
        QStringLiteral("0"), QStringLiteral("500")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // check() is called on every poll, so the watcher re-reads the windows each time this
            // lambda runs.
            watcher.check();
            return watcher.isClearing();
        },
        kWaitMs));
    // Clearing has begun but its false is not yet sent: the report waits for the clearing delay.
    EXPECT_EQ(reports, std::vector<bool>{true}) << "the end waits for the confirmation";
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports == std::vector<bool>{true, false}; }, kWaitMs));
    // kClearDelay is in seconds, so it is scaled to milliseconds with 50 ms of slack. If
    // kClearDelay were 0.5, at least 450 ms must have passed.
    EXPECT_GE(sinceMissed.elapsed(), qint64(NotchClashWatcher::kClearDelay * 1000) - 50);
}

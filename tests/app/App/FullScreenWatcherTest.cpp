/*
 * Tests FullScreenWatcher, which reports through a bool callback whether another program's active
 * window is full screen on a given screen. The static activeWindowIsFullScreen is checked case by
 * case on a window list. There, nullopt for the list means it could not be read, and nullopt as
 * the answer means our own window is active. The Harness then wires the watcher to a fake window
 * list, workspace notifications, two fake screens and a ManualMainQueue. Workspace events read the
 * list at once and again after delays, a screen change reads it once, and a repeated answer is not
 * reported again.
 */
#include "app/App/FullScreenWatcher.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Windows/FakeWindowList.h"
#include "platform/Windows/FakeWorkspaceNotifications.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// The side screen starts where the main one ends, at x 1920, so a window on it never overlaps
// kMain.
const Rect kMain(0, 0, 1920, 1080);
const Rect kSide(1920, 0, 1280, 1024);
constexpr qint64 kOtherPid = 77;

WindowInfo window(qint64 pid, Rect bounds, bool fullScreen, bool active)
{
    WindowInfo info;
    // Mixes pid and activity so two windows of one pid get different ids: pid 77 gives 771 when
    // active and 770 when not.
    info.id = quint32(pid * 10 + (active ? 1 : 0));
    info.pid = pid;
    info.ownerName = QStringLiteral("Player");
    info.bounds = bounds;
    info.isFullScreen = fullScreen;
    info.isActive = active;
    return info;
}

struct Harness {
    Harness()
        : screens({FakeScreens::plainScreen(kMain), FakeScreens::plainScreen(kSide, 0, QStringLiteral("side"))})
    {
    }
    // Kept apart from the constructor so a test can fill the list first, because constructing the
    // watcher already reads the list once and may report.
    void start()
    {
        watcher = std::make_unique<FullScreenWatcher>(list, workspace, screens, queue, [this](bool on) { reports.push_back(on); });
    }

    ManualMainQueue queue;
    FakeWindowList list;
    FakeWorkspaceNotifications workspace;
    FakeScreens screens;
    std::vector<bool> reports;
    // Declared last so it is destroyed first, before the fakes and queue it was handed.
    std::unique_ptr<FullScreenWatcher> watcher;
};

struct TestCase {
    const char* name;
    // nullopt plays a list that could not be read, as in the unreadableList case.
    std::optional<std::vector<WindowInfo>> windows;
    // nullopt means no answer, which is what the code gives when our own process holds the active
    // window.
    std::optional<bool> expected;
};

} // namespace

class FullScreenTest : public ::testing::TestWithParam<TestCase> {};

TEST_P(FullScreenTest, theActiveWindowOfAnotherProcessInFullScreenOnTheCharactersScreen)
{
    const TestCase& c = GetParam();
    const auto screen = FakeScreens::plainScreen(kMain);
    // Only the active window counts, and only when it is full screen on kMain. A full-screen
    // window behind it, or one on kSide, gives false.
    EXPECT_EQ(FullScreenWatcher::activeWindowIsFullScreen(c.windows, FakeWindowList::kOwnPid, screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, FullScreenTest,
    ::testing::Values(TestCase{"unreadableList", std::nullopt, false},
        TestCase{"noWindows", std::vector<WindowInfo>{}, false},
        TestCase{"activeFullScreen", std::vector<WindowInfo>{window(kOtherPid, kMain, true, true)}, true},
        TestCase{"activeNotFullScreen", std::vector<WindowInfo>{window(kOtherPid, Rect(100, 100, 800, 600), false, true)}, false},
        TestCase{"fullScreenBehindTheActiveOne",
            std::vector<WindowInfo>{window(kOtherPid + 1, Rect(100, 100, 800, 600), false, true), window(kOtherPid, kMain, true, false)},
            false},
        TestCase{"fullScreenOnAnotherScreen", std::vector<WindowInfo>{window(kOtherPid, kSide, true, true)}, false},
        TestCase{"noActiveWindow", std::vector<WindowInfo>{window(kOtherPid, kMain, true, false)}, false},
        TestCase{"ourOwnWindowActiveSaysNothing",
            std::vector<WindowInfo>{window(FakeWindowList::kOwnPid, Rect(800, 500, 300, 40), false, true)}, std::nullopt},
        TestCase{"activeWithoutAPid", [] {
                     // A window with no pid is not taken for our own, so it is judged like any
                     // other program's and still counts as full screen.
                     WindowInfo w = window(kOtherPid, kMain, true, true);
                     w.pid.reset();
                     return std::vector<WindowInfo>{w};
                 }(),
            true}),
    [](const ::testing::TestParamInfo<TestCase>& info) { return std::string(info.param.name); });

TEST(FullScreenWatcher, reportsAFullScreenProgramAtLaunchDuringConstruction)
{
    Harness h;
    h.list.windows = {window(kOtherPid, kMain, true, true)};
    // The read made during construction finds the full-screen window, so true is reported before
    // start() returns.
    h.start();
    EXPECT_EQ(h.reports, std::vector<bool>{true});
}

TEST(FullScreenWatcher, reportsNothingAtLaunchOnAnOrdinaryDesktop)
{
    Harness h;
    h.list.windows = {window(kOtherPid, Rect(100, 100, 800, 600), false, true)};
    h.start();
    EXPECT_TRUE(h.reports.empty());
    // Exactly one read is made, at construction, and nothing is reported because the answer there
    // is not full screen.
    EXPECT_EQ(h.list.reads, 1);
}

TEST(FullScreenWatcher, seesAFullScreenSwitchByTheLastRecheckAndItsEnd)
{
    Harness h;
    h.start();
    const WindowInfo normal = window(kOtherPid, Rect(100, 100, 800, 600), false, true);
    const WindowInfo full = window(kOtherPid, kMain, true, true);
    h.list.windows = {normal};

    // The window manager settles the switch only after the notification.
    h.workspace.activate();
    // The list turns full screen only after the first second. The read at once misses it, so only
    // the 1.6 s re-check can see it.
    h.queue.advance(1.0);
    h.list.windows = {full};
    EXPECT_TRUE(h.reports.empty());
    h.queue.advance(0.6);
    EXPECT_EQ(h.reports, std::vector<bool>{true}) << "the 1.6 s re-check finds it";

    h.list.windows = {normal};
    // switchWorkspace reads at once, so the end of full screen is reported without waiting for a
    // re-check.
    h.workspace.switchWorkspace();
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false})) << "the check at once finds it gone";
    // The later re-checks find the same answer and add no report.
    h.queue.advance(2);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false}));
}

TEST(FullScreenWatcher, eachEventChecksThreeTimesAndScreenChangesOnce)
{
    Harness h;
    h.start();
    // Clears the count so the read made at construction is left out.
    h.list.reads = 0;
    h.workspace.activate();
    h.workspace.activate();
    h.queue.advance(2);
    EXPECT_EQ(h.list.reads, 6) << "each event adds its own pair, none is cancelled";
    EXPECT_TRUE(h.reports.empty()) << "repeated events without a change report nothing";

    h.list.reads = 0;
    // A screen change reads the list once and schedules no re-check.
    h.screens.setScreens({FakeScreens::plainScreen(kMain)});
    h.queue.advance(2);
    EXPECT_EQ(h.list.reads, 1);
    h.workspace.openOrClose();
    h.queue.advance(10);
    EXPECT_EQ(h.list.reads, 1) << "opening and closing windows is not its event, and nothing polls";
}

TEST(FullScreenWatcher, anUnreadableListCountsAsNotFullScreen)
{
    Harness h;
    h.list.windows = {window(kOtherPid, kMain, true, true)};
    h.start();
    // From here on each read fails, and the watcher treats that as not full screen, so the check
    // at once reports false.
    h.list.readable = false;
    h.workspace.activate();
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false}));
}

TEST(FullScreenWatcher, ourOwnWindowTakingFocusKeepsTheLastAnswer)
{
    Harness h;
    h.list.windows = {window(kOtherPid, kMain, true, true)};
    h.start();
    // Our own small window takes focus while the full-screen one stays behind it. The watcher
    // keeps its earlier true instead of reporting false.
    h.list.windows = {window(FakeWindowList::kOwnPid, Rect(800, 500, 300, 40), false, true), window(kOtherPid, kMain, true, false)};
    h.workspace.activate();
    h.queue.advance(2);
    EXPECT_EQ(h.reports, std::vector<bool>{true});
}

TEST(FullScreenWatcher, doesNothingOnceReleased)
{
    Harness h;
    h.start();
    h.workspace.activate();
    // Released with re-checks still pending; they must not report the full-screen list that is set
    // just after.
    h.watcher.reset();
    h.list.windows = {window(kOtherPid, kMain, true, true)};
    h.queue.advance(2);
    h.workspace.activate();
    EXPECT_TRUE(h.reports.empty());
}

/*
 * Tests NotchClashWatcher, which reports through a bool callback whether another program's window
 * sits at the top of a screen over its notch. On a screen without a notch, it uses a fixed-width
 * area at the top centre. The static notchArea and covers are checked directly. A Harness then
 * drives the watcher over a fake window list, workspace notifications, fake screens and a
 * ManualMainQueue. A clash is reported as soon as a check finds it, but its end is reported only
 * once a clearing delay passes without the window coming back. Opening or closing windows and
 * wakes read the list at once and a second later, screen changes read it once, and a poll reads it
 * every kPollInterval.
 */
#include "app/App/NotchClashWatcher.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Windows/FakeWindowList.h"
#include "platform/Windows/FakeWorkspaceNotifications.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

constexpr qint64 kOtherPid = 77;

// The notched screen is 1512 wide and 982 high; the notch spans x 656 to 856.
constexpr double kTop = 982;
constexpr double kNotchLeft = 656;
constexpr double kNotchRight = 856;

// A window of another program whose top is `down` points below the screen's top.
WindowInfo at(double x, double width, double down = 0)
{
    WindowInfo info;
    info.id = 9;
    info.pid = kOtherPid;
    info.ownerName = QStringLiteral("Editor");
    // A 24-point-high bar with y growing upward, whose top edge is kTop - down. With down 0 its y
    // is 958 and its top 982; down 2 puts the top at 980, and down -2 lifts it 2 points above the
    // screen's top.
    info.bounds = Rect(x, kTop - down - 24, width, 24);
    return info;
}

template <typename Change>
WindowInfo with(WindowInfo info, Change change)
{
    // Changes a copy, so each case starts from an untouched kOnTheNotch.
    change(info);
    return info;
}

struct CoverCase {
    const char* name;
    WindowInfo window;
    bool covers;
};

struct Harness {
    // Defaults to one notched screen; tests pass plain screens to check the fallback area.
    explicit Harness(std::vector<Screen> displays = {FakeScreens::notchedScreen()})
        : screens(std::move(displays))
    {
    }
    void start()
    {
        watcher = std::make_unique<NotchClashWatcher>(list, workspace, screens, queue, [this](bool on) { reports.push_back(on); });
    }

    ManualMainQueue queue;
    FakeWindowList list;
    FakeWorkspaceNotifications workspace;
    FakeScreens screens;
    std::vector<bool> reports;
    // Declared last so it is destroyed first, before the fakes and queue it was handed.
    std::unique_ptr<NotchClashWatcher> watcher;
};

// Spans x 700 to 800, inside the notch's 656 to 856, with its top at the screen's top, so it
// clashes.
const WindowInfo kOnTheNotch = at(700, 100);

} // namespace

class NotchCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(NotchCover, anotherProgramsWindowAtTheTopOverTheNotch)
{
    // notchArea takes all screens plus the main one; for the notched screen, the area spans the
    // notch exactly.
    const auto area = NotchClashWatcher::notchArea({FakeScreens::notchedScreen()}, FakeScreens::notchedScreen());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->minX, kNotchLeft);
    EXPECT_EQ(area->maxX, kNotchRight);
    // The cases set out the rules. A window is left out if it has our own pid, has no owner, has
    // an owner named plasmashell, is kept below, is of the desktop type or is fully transparent. A
    // missing pid, a dock of another program and half transparency still cover. The top may lie up
    // to 2 points below the screen's top. The overlap must pass an edge by at least a point, e.g.
    // 556 + 101 = 657. A window within one point of the full 1512 width is ignored.
    EXPECT_EQ(NotchClashWatcher::covers(GetParam().window, *area, FakeWindowList::kOwnPid), GetParam().covers);
}

INSTANTIATE_TEST_SUITE_P(Windows, NotchCover,
    ::testing::Values(CoverCase{"onTheNotch", kOnTheNotch, true},
        CoverCase{"ourOwn", with(kOnTheNotch, [](WindowInfo& w) { w.pid = FakeWindowList::kOwnPid; }), false},
        CoverCase{"withoutAPid", with(kOnTheNotch, [](WindowInfo& w) { w.pid.reset(); }), true},
        CoverCase{"withoutAnOwner", with(kOnTheNotch, [](WindowInfo& w) { w.ownerName.reset(); }), false},
        CoverCase{"theDesktopsOwnBar", with(kOnTheNotch, [](WindowInfo& w) { w.ownerName = QStringLiteral("plasmashell"); }), false},
        CoverCase{"keptBelow", with(kOnTheNotch, [](WindowInfo& w) { w.layer = WindowLayer::below; }), false},
        CoverCase{"theDesktop", with(kOnTheNotch, [](WindowInfo& w) { w.type = WindowType::desktop; }), false},
        CoverCase{"aDockOfAnotherProgram", with(kOnTheNotch, [](WindowInfo& w) {
                      w.type = WindowType::dock;
                      w.layer = WindowLayer::dock;
                  }),
            true},
        CoverCase{"transparent", with(kOnTheNotch, [](WindowInfo& w) { w.alpha = 0.0; }), false},
        CoverCase{"halfTransparent", with(kOnTheNotch, [](WindowInfo& w) { w.alpha = 0.5; }), true},
        CoverCase{"twoPointsDown", at(700, 100, 2), true},
        CoverCase{"threePointsDown", at(700, 100, 3), false},
        CoverCase{"twoPointsAbove", at(700, 100, -2), true},
        CoverCase{"endsAtTheNotchsLeftEdge", at(kNotchLeft - 100, 100), false},
        CoverCase{"reachesOnePointIn", at(kNotchLeft - 100, 101), true},
        CoverCase{"startsAtTheNotchsRightEdge", at(kNotchRight, 100), false},
        CoverCase{"asWideAsTheScreen", at(0, 1512), false},
        CoverCase{"onePointNarrower", at(0, 1511), false},
        CoverCase{"twoPointsNarrower", at(0, 1510), true}),
    [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

TEST(NotchClashArea, withoutANotchItIsTheTopCentreOfTheMainScreen)
{
    const Screen plain = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080));
    const auto area = NotchClashWatcher::notchArea({plain}, plain);
    ASSERT_TRUE(area);
    // kPlainNotchWidth is split evenly around x 960, half of 1920, and the area's top is the
    // screen's top, y 1080.
    EXPECT_EQ(area->minX, 960 - NotchClashWatcher::kPlainNotchWidth / 2);
    EXPECT_EQ(area->maxX, 960 + NotchClashWatcher::kPlainNotchWidth / 2);
    EXPECT_EQ(area->top, 1080);

    EXPECT_FALSE(NotchClashWatcher::notchArea({}, std::nullopt)) << "no screens, no area";
    Screen halfNotched = FakeScreens::notchedScreen();
    halfNotched.auxiliaryTopRightArea.reset();
    // A notched screen that lacks its top-right auxiliary area yields no area at all, instead of
    // falling back to the plain centre.
    EXPECT_FALSE(NotchClashWatcher::notchArea({halfNotched}, halfNotched));
}

TEST(NotchClashWatcher, aClashAtLaunchIsReportedDuringConstruction)
{
    Harness h;
    h.list.windows = {kOnTheNotch};
    h.start();
    EXPECT_EQ(h.reports, std::vector<bool>{true});
}

TEST(NotchClashWatcher, aClashBeginsAtOnceAndEndsOnlyAfterTheConfirmation)
{
    Harness h;
    h.start();
    EXPECT_TRUE(h.reports.empty());
    h.list.windows = {kOnTheNotch};
    // The check that openOrClose makes at once finds the clash and reports it without waiting.
    h.workspace.openOrClose();
    EXPECT_EQ(h.reports, std::vector<bool>{true});

    h.list.windows = {};
    h.workspace.activate();
    // The miss starts a clearing instead of reporting false.
    EXPECT_TRUE(h.watcher->isClearing());
    h.queue.advance(NotchClashWatcher::kClearDelay - 0.01);
    EXPECT_EQ(h.reports, std::vector<bool>{true}) << "not yet";
    h.queue.advance(0.01);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false}));
    h.queue.advance(30);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false}));
}

TEST(NotchClashWatcher, aClashGoneForLessThanTheConfirmationReportsNothing)
{
    Harness h;
    h.list.windows = {kOnTheNotch};
    h.start();
    h.list.windows = {};
    // Calling check() directly misses the window and starts the clearing.
    h.watcher->check();
    h.queue.advance(0.5);
    h.list.windows = {kOnTheNotch};
    // Finding the window again 0.5 s after the miss calls the clearing off, so false is never
    // reported.
    h.watcher->check();
    EXPECT_FALSE(h.watcher->isClearing()) << "the clearing is called off";
    h.queue.advance(5);
    EXPECT_EQ(h.reports, std::vector<bool>{true});

    // Back at the moment the clearing tests again: the clash goes on.
    h.list.windows = {};
    h.watcher->check();
    h.queue.advance(1.0);
    h.list.windows = {kOnTheNotch};
    // The clearing tests again 1.5 s after the miss, finds the window back and keeps the clash.
    h.queue.advance(0.5);
    EXPECT_EQ(h.reports, std::vector<bool>{true});
    EXPECT_TRUE(h.watcher->isClashing());
}

TEST(NotchClashWatcher, aClearingIsNotRestartedByLaterChecks)
{
    Harness h;
    h.list.windows = {kOnTheNotch};
    h.start();
    h.list.windows = {};
    h.watcher->check();
    h.queue.advance(1.0);
    // A second miss 1.0 s later does not move the clearing's deadline from the first miss.
    h.watcher->check();
    h.queue.advance(0.5);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false})) << "1.5 s after the first check that missed it";
}

TEST(NotchClashWatcher, thePollFindsWhatNoEventAnnounced)
{
    Harness h;
    h.start();
    h.list.windows = {kOnTheNotch};
    // No event announces the window, so only the poll at kPollInterval can find it.
    h.queue.advance(NotchClashWatcher::kPollInterval - 0.1);
    EXPECT_TRUE(h.reports.empty());
    h.queue.advance(0.1);
    EXPECT_EQ(h.reports, std::vector<bool>{true});
}

TEST(NotchClashWatcher, readsTheListOnlyOnItsEventsAndPolls)
{
    Harness h;
    h.start();
    h.list.reads = 0;
    h.queue.advance(60);
    EXPECT_EQ(h.list.reads, 6) << "one read per 10 s poll";
    h.list.reads = 0;
    h.workspace.openOrClose();
    h.queue.advance(1.0);
    EXPECT_EQ(h.list.reads, 2) << "at once and a second later";
    h.list.reads = 0;
    h.watcher->systemDidWake();
    h.queue.advance(1.0);
    EXPECT_EQ(h.list.reads, 2);
    h.list.reads = 0;
    // A screen change reads the list once, at once.
    h.screens.setScreens({FakeScreens::notchedScreen()});
    EXPECT_EQ(h.list.reads, 1);
}

TEST(NotchClashWatcher, anUnreadableListFindsTheNotchFree)
{
    Harness h;
    h.list.windows = {kOnTheNotch};
    h.start();
    // Failed reads count as a free notch, so the clash ends through the usual clearing delay.
    h.list.readable = false;
    h.watcher->check();
    h.queue.advance(NotchClashWatcher::kClearDelay);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false}));
}

TEST(NotchClashWatcher, aWindowAtTheTopCentreOfAPlainScreenClashes)
{
    const Rect frame(0, 0, 1920, 1080);
    Harness h({FakeScreens::plainScreen(frame)});
    WindowInfo terminal = at(0, 0);
    // x 900 to 1540 at the screen's top spans the centre x 960, so the window clashes with the
    // plain area.
    terminal.bounds = Rect(900, 1080 - 400, 640, 400);
    h.list.windows = {terminal};
    h.start();
    EXPECT_EQ(h.reports, std::vector<bool>{true});

    // Moved to x 0 to 640 at the top-left, the window no longer reaches the centre area, and its
    // end still waits for kClearDelay.
    h.list.windows[0].bounds = Rect(0, 1080 - 400, 640, 400);
    h.workspace.activate();
    h.queue.advance(NotchClashWatcher::kClearDelay);
    EXPECT_EQ(h.reports, (std::vector<bool>{true, false})) << "moved to the top-left corner";
}

TEST(NotchClashWatcher, doesNothingOnceReleased)
{
    Harness h;
    h.list.windows = {kOnTheNotch};
    h.start();
    h.list.windows = {};
    h.watcher->check();
    // Released with a clearing pending; neither that clearing nor a later event may report false.
    h.watcher.reset();
    h.queue.advance(30);
    h.workspace.openOrClose();
    EXPECT_EQ(h.reports, std::vector<bool>{true});
}

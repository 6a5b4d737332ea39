/*
 * Tests QtScreens::describe, which turns y-down Qt geometries into y-up Screen values. The primary
 * screen is listed first and its bottom sits at y 0. A rect's new y is the primary's Qt bottom
 * minus the rect's Qt bottom, and each work area is first cut to its display. The tests also check
 * the live QtScreens, which reports a burst of Qt screen signals as one parametersChanged once the
 * queue runs. FakeScreens is checked for its notched layout and for conversion both ways.
 */
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Screens/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brindo;

TEST(QtScreens, flipsEveryScreenAroundThePrimary)
{
    // Primary 1920 × 1080 at Qt's origin; a taller screen to its right whose
    // top sits 200 px lower; a third one above-left of the primary.
    const std::vector<QtScreens::Geometry> displays = {
        {"primary", QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048), 1},
        {"right", QRect(1920, 200, 1280, 1024), QRect(1920, 200, 1280, 1000), 2},
        {"above", QRect(-1280, -1024, 1280, 1024), QRect(-1280, -1024, 1280, 1024), 1},
    };
    const auto screens = QtScreens::describe(displays);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 0, 1920, 1048)) << "the top bar comes off the top";
    // 1080 − (200 + 1024) = −144; the work area gives 1080 − (200 + 1000) = −120.
    EXPECT_EQ(screens[1].frame, Rect(1920, -144, 1280, 1024));
    EXPECT_EQ(screens[1].visibleFrame, Rect(1920, -120, 1280, 1000));
    EXPECT_EQ(screens[1].backingScaleFactor, 2);
    // The screen above the primary ends at Qt y 0, so it starts at 1080 − 0 = 1080.
    EXPECT_EQ(screens[2].frame, Rect(-1280, 1080, 1280, 1024));
    for (const Screen& screen : screens) {
        EXPECT_EQ(screen.safeAreaTopInset, 0);
        EXPECT_FALSE(screen.auxiliaryTopLeftArea);
        EXPECT_FALSE(screen.auxiliaryTopRightArea);
    }
}

TEST(QtScreens, primaryThatIsNotAtQtsOriginStillSitsAtYZero)
{
    const auto screens = QtScreens::describe({
        {"primary", QRect(1280, 100, 1920, 1080), QRect(1280, 100, 1920, 1080), 1},
        {"left", QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024), 1},
    });
    EXPECT_EQ(screens[0].frame, Rect(1280, 0, 1920, 1080));
    // The primary's Qt bottom is 100 + 1080 = 1180, so the left screen lands at 1180 − 1024 = 156.
    EXPECT_EQ(screens[1].frame, Rect(0, 156, 1280, 1024));
}

// Qt keeps the work area a monitor had before RandR resized it: what lies
// outside the display is not part of it.
TEST(QtScreens, aWorkAreaLeftOverFromALargerDisplayIsCutToTheDisplay)
{
    const auto screens = QtScreens::describe({
        {"shrunk", QRect(0, 0, 1280, 720), QRect(0, 0, 1920, 1080), 1},
        {"moved away", QRect(1280, 0, 1024, 768), QRect(3000, 0, 1920, 1080), 1},
    });
    // One work area wholly holds its display and the other misses it entirely; in both cases the
    // visible frame comes out equal to the frame.
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
}

TEST(QtScreens, reportsTheRealPrimaryFirst)
{
    ManualMainQueue queue;
    QtScreens screens(queue);
    const auto all = screens.screens();
    ASSERT_FALSE(all.empty());
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // Only y is remapped for the live primary: x and the size are Qt's own.
    EXPECT_EQ(all.front().frame, Rect(primary.x(), 0, primary.width(), primary.height()));
    EXPECT_EQ(screens.mainScreen(), all.front());
}

TEST(QtScreens, aBurstOfScreenChangesIsReportedOnce)
{
    ManualMainQueue queue;
    QtScreens screens(queue);
    QSignalSpy changed(&screens, &Screens::parametersChanged);
    QScreen* primary = QGuiApplication::primaryScreen();
    // Three signals in a row post nothing yet; they merge into one parametersChanged when the
    // queue runs, and a later lone change brings another.
    emit primary->geometryChanged(primary->geometry());
    emit primary->availableGeometryChanged(primary->availableGeometry());
    emit qGuiApp->primaryScreenChanged(primary);
    EXPECT_EQ(changed.count(), 0);
    queue.runUntilIdle();
    EXPECT_EQ(changed.count(), 1);
    emit primary->geometryChanged(primary->geometry());
    queue.runUntilIdle();
    EXPECT_EQ(changed.count(), 2);
}

TEST(FakeScreens, notchedScreenHasASafeAreaAndTwoAuxiliaryAreas)
{
    const Screen notched = FakeScreens::notchedScreen();
    EXPECT_GT(notched.safeAreaTopInset, 0);
    ASSERT_TRUE(notched.auxiliaryTopLeftArea && notched.auxiliaryTopRightArea);
    const Rect& left = *notched.auxiliaryTopLeftArea;
    const Rect& right = *notched.auxiliaryTopRightArea;
    // The two areas flank a 200-wide gap centred on the frame, both reach the top, and their
    // height is the inset that comes off the visible frame.
    EXPECT_EQ(right.minX() - left.maxX(), 200) << "the notch's width";
    EXPECT_EQ((left.maxX() + right.minX()) / 2, notched.frame.midX()) << "centred";
    EXPECT_EQ(left.maxY(), notched.frame.maxY());
    EXPECT_EQ(left.h(), notched.safeAreaTopInset);
    EXPECT_EQ(notched.visibleFrame.maxY(), notched.frame.maxY() - notched.safeAreaTopInset);
}

TEST(FakeScreens, convertsBetweenScreenSpaceAndQt)
{
    FakeScreens screens({FakeScreens::notchedScreen(), FakeScreens::plainScreen(Rect(1512, -100, 1920, 1080))});
    // The numbers fit a notched primary 982 high: 982 − (900 + 50) = 32, and 982 − (−100 + 1080) =
    // 2 for the plain screen.
    EXPECT_EQ(screens.toQt(Rect(100, 900, 200, 50)), QRectF(100, 32, 200, 50));
    EXPECT_EQ(screens.fromQt(QRectF(100, 32, 200, 50)), Rect(100, 900, 200, 50));
    EXPECT_EQ(screens.toQt(Rect(1512, -100, 1920, 1080)), QRectF(1512, 2, 1920, 1080));
    EXPECT_EQ(screens.fromQt(QPointF(10, 0)), (Point{10, 982}));
    EXPECT_EQ(screens.mainScreen()->name, "notched");

    QSignalSpy changed(&screens, &Screens::parametersChanged);
    // Emptying the list signals once and leaves no main screen.
    screens.setScreens({});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(screens.mainScreen());
}

#include "app/Overlay/Model/OverlayGeometry.h"

#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Screens/QtScreens.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brindo {
// Readable rectangles in failure messages.
inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
} // namespace brindo

using namespace brindo;

namespace {

// The notched laptop display of the worked example: 1512 × 982, a 32-pt notch
// between areas ending at x 662 and starting at x 850.
Screen laptop()
{
    Screen screen;
    screen.name = QStringLiteral("laptop");
    screen.frame = Rect(0, 0, 1512, 982);
    screen.visibleFrame = Rect(0, 0, 1512, 950);
    screen.safeAreaTopInset = 32;
    screen.auxiliaryTopLeftArea = Rect(0, 950, 662, 32);
    screen.auxiliaryTopRightArea = Rect(850, 950, 662, 32);
    return screen;
}

// 1920 × 1080 without a notch: a 25-pt top bar and a 40-pt dock at the bottom.
Screen desktop()
{
    Screen screen;
    screen.name = QStringLiteral("desktop");
    screen.frame = Rect(0, 0, 1920, 1080);
    screen.visibleFrame = Rect(0, 40, 1920, 1015);
    return screen;
}

OverlayPlacement at(GhostSpot spot)
{
    return {GhostPlacement::spot(spot), false, false, std::nullopt};
}

OverlayPlacement freeAt(double x, double y)
{
    return {GhostPlacement::free(x, y), false, false, std::nullopt};
}

// The text wing of the worked example and the face wing the layout always uses.
constexpr double kWing = 150;
constexpr double kFaceWing = 32;

// A list that always wants this natural height.
ListHeight fixedList(double height)
{
    return [height](double) { return height; };
}

} // namespace

TEST(NotchGeometry, measuresTheNotchOrTheTopBar)
{
    struct Case {
        const char* name;
        Screen screen;
        double notchWidth;
        double height;
    };
    Screen insetWithoutRightArea = laptop();
    insetWithoutRightArea.auxiliaryTopRightArea.reset();
    Screen areasWithoutInset = laptop();
    areasWithoutInset.safeAreaTopInset = 0;
    Screen noTopBar = desktop();
    noTopBar.visibleFrame = noTopBar.frame;
    Screen tallTopBar = desktop();
    tallTopBar.visibleFrame = Rect(0, 0, 1920, 1043);
    const Case cases[] = {
        {"notch between the auxiliary areas", laptop(), 188, 32},
        {"an inset without both areas is no notch", insetWithoutRightArea, 0, 32},
        {"areas without an inset are no notch", areasWithoutInset, 0, 32},
        {"a 25-pt top bar", desktop(), 0, 25},
        {"a 37-pt top bar", tallTopBar, 0, 37},
        {"no top bar still gives 24", noTopBar, 0, 24},
        {"the fake notched display", FakeScreens::notchedScreen(), 200, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchGeometry geometry = NotchGeometry::measure(c.screen, kWing, kFaceWing);
        EXPECT_EQ(geometry, (NotchGeometry{c.notchWidth, kWing, kFaceWing, c.height}));
    }
}

TEST(OverlayGeometry, onlyAShapeWithoutANotchGapWidensForTheFieldOrAMessage)
{
    struct Case {
        const char* name;
        double notchWidth;
        bool inputOpen;
        std::optional<double> messageWidth;
        double leadingWing;
    };
    const Case cases[] = {
        {"nothing attached keeps the wings", 0, false, std::nullopt, 100},
        {"the add field widens to 380", 0, true, std::nullopt, 348},
        {"the add field wins over a message", 0, true, 200, 348},
        {"a message widens to its width", 0, false, 300, 268},
        {"a wide message widens to 380 at most", 0, false, 500, 348},
        {"a narrow message keeps a wider shape", 0, false, 90, 100},
        {"a hardware notch keeps its width for the field", 200, true, std::nullopt, 100},
        {"a hardware notch keeps its width for a message", 200, false, 300, 100},
    };
    for (const Case& c : cases) {
        const NotchGeometry given{c.notchWidth, 100, 32, 25};
        const NotchGeometry widened = widenedForAttachments(given, c.inputOpen, c.messageWidth);
        EXPECT_EQ(widened, (NotchGeometry{c.notchWidth, c.leadingWing, 32, 25})) << c.name;
    }
}

TEST(OverlayGeometry, notchFrameHugsTheTopEdge)
{
    struct Case {
        const char* name;
        Screen screen;
        Rect frame;
    };
    Screen rightOfPrimary = desktop();
    rightOfPrimary.frame = Rect(1920, -144, 1280, 1024);
    rightOfPrimary.visibleFrame = Rect(1920, -144, 1280, 999);
    const Case cases[] = {
        // The gap on the screen's middle, text wing left of it.
        {"notched laptop", laptop(), Rect(512, 950, 370, 32)},
        // Without a notch the whole shape is centred.
        {"1920 × 1080 without a notch", desktop(), Rect(869, 1055, 182, 25)},
        {"a screen right of the primary", rightOfPrimary, Rect(2469, 855, 182, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchGeometry geometry = NotchGeometry::measure(c.screen, kWing, kFaceWing);
        EXPECT_EQ(notchFrame(geometry, c.screen), c.frame);
    }
}

TEST(OverlayGeometry, targetScreenPrefersTheFirstNotchedScreen)
{
    const Screen plain = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("main"));
    Screen secondNotched = laptop();
    secondNotched.name = QStringLiteral("second");
    Screen thirdNotched = laptop();
    thirdNotched.name = QStringLiteral("third");

    EXPECT_EQ(targetScreen(FakeScreens({plain, secondNotched, thirdNotched}))->name, QStringLiteral("second"));
    EXPECT_EQ(targetScreen(FakeScreens({plain, desktop()}))->name, QStringLiteral("main"));
    EXPECT_FALSE(targetScreen(FakeScreens(std::vector<Screen>{})));
    EXPECT_EQ(targetScreen({desktop()}, std::nullopt), std::nullopt) << "no main screen and no notch";
}

TEST(OverlayGeometry, realDisplaysTakeTheNotchLessPath)
{
    ManualMainQueue queue;
    const QtScreens screens(queue);
    const auto screen = targetScreen(screens);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen, screens.mainScreen());
    const NotchGeometry geometry = NotchGeometry::measure(*screen, kWing, kFaceWing);
    EXPECT_EQ(geometry.notchWidth, 0);
    EXPECT_GE(geometry.height, NotchGeometry::kMinimumHeight);
    const Rect frame = notchFrame(geometry, *screen);
    EXPECT_EQ(frame.maxY(), screen->frame.maxY());
    EXPECT_EQ(frame.midX(), screen->frame.midX());
}

TEST(OverlayGeometry, compactFrameByPlacement)
{
    const Screen screen = desktop();
    const NotchGeometry geometry = NotchGeometry::measure(screen, kWing, kFaceWing); // 182 × 25
    OverlayPlacement notchTaken = at(GhostSpot::notch);
    notchTaken.isNotchTaken = true;
    OverlayPlacement fullScreenBottomLeft = at(GhostSpot::bottomLeft);
    fullScreenBottomLeft.isFullScreenAppInFront = true;
    OverlayPlacement fullScreenBottomRight = at(GhostSpot::bottomRight);
    fullScreenBottomRight.isFullScreenAppInFront = true;
    OverlayPlacement fullScreenTopLeft = at(GhostSpot::topLeft);
    fullScreenTopLeft.isFullScreenAppInFront = true;
    OverlayPlacement dragged = at(GhostSpot::notch);
    dragged.dragOrigin = Point{-300, 2000};
    struct Case {
        const char* name;
        OverlayPlacement placement;
        Rect frame;
    };
    const Case cases[] = {
        {"notch", at(GhostSpot::notch), Rect(869, 1055, 182, 25)},
        {"top left", at(GhostSpot::topLeft), Rect(8, 1022, 182, 25)},
        {"top right", at(GhostSpot::topRight), Rect(1730, 1022, 182, 25)},
        {"left middle", at(GhostSpot::leftMiddle), Rect(8, 535, 182, 25)},
        {"right middle", at(GhostSpot::rightMiddle), Rect(1730, 535, 182, 25)},
        {"bottom left", at(GhostSpot::bottomLeft), Rect(8, 48, 182, 25)},
        {"bottom middle", at(GhostSpot::bottomMiddle), Rect(869, 48, 182, 25)},
        {"bottom right", at(GhostSpot::bottomRight), Rect(1730, 48, 182, 25)},
        {"the notch covered: top right", notchTaken, Rect(1730, 1022, 182, 25)},
        {"free in the middle", freeAt(0.5, 0.5), Rect(869, 535, 182, 25)},
        {"free in a corner stays 8 inside", freeAt(1, 0), Rect(1730, 48, 182, 25)},
        // A full-screen application leaves the dock's strip free.
        {"full screen, bottom left", fullScreenBottomLeft, Rect(8, 8, 182, 25)},
        {"full screen, bottom right", fullScreenBottomRight, Rect(1730, 8, 182, 25)},
        {"full screen, top left unchanged", fullScreenTopLeft, Rect(8, 1022, 182, 25)},
        {"dragging: at the origin, off screen", dragged, Rect(-300, 2000, 182, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compactFrame(geometry, screen, c.placement), c.frame);
    }
}

TEST(OverlayGeometry, expandedFrameByColumn)
{
    const Screen screen = desktop();
    const Screen notched = laptop();
    OverlayPlacement draggedAtBottom = at(GhostSpot::bottomMiddle);
    draggedAtBottom.dragOrigin = Point{869, 48};
    struct Case {
        const char* name;
        Screen screen;
        OverlayPlacement placement;
        Rect compact;
        Rect expanded;
    };
    // A list of natural height 100.5: 101 + the compact height.
    const Case cases[] = {
        {"left column: left edges aligned", screen, at(GhostSpot::topLeft), Rect(8, 1022, 182, 25),
            Rect(8, 921, 380, 126)},
        {"right column: right edges aligned", screen, at(GhostSpot::rightMiddle), Rect(1730, 535, 182, 25),
            Rect(1532, 434, 380, 126)},
        {"free point on the left third", screen, freeAt(0.2, 0.9), Rect(300, 900, 182, 25),
            Rect(300, 799, 380, 126)},
        {"notch: centred on the screen", screen, at(GhostSpot::notch), Rect(869, 1055, 182, 25),
            Rect(770, 954, 380, 126)},
        {"notch off centre: still centred, wide enough to cover it", notched, at(GhostSpot::notch),
            Rect(512, 950, 370, 32), Rect(512, 849, 488, 133)},
        {"wider than 380 away from the notch: its width and place", screen, at(GhostSpot::topLeft),
            Rect(8, 1022, 500, 25), Rect(8, 921, 500, 126)},
        {"middle column away from the notch: centred on the compact shape", screen, freeAt(0.5, 0.9),
            Rect(869, 900, 182, 25), Rect(770, 799, 380, 126)},
        {"bottom row opens upwards from the bottom edge", screen, at(GhostSpot::bottomMiddle),
            Rect(869, 48, 182, 25), Rect(770, 48, 380, 126)},
        {"free point in the lower half opens upwards", screen, freeAt(0.9, 0.2), Rect(1500, 200, 182, 25),
            Rect(1302, 200, 380, 126)},
        {"a drag hangs down whatever the placement", screen, draggedAtBottom, Rect(869, 48, 182, 25),
            Rect(770, -53, 380, 126)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchGeometry geometry = NotchGeometry::measure(c.screen, kWing, kFaceWing);
        EXPECT_EQ(expandedFrame(c.compact, geometry, c.screen, c.placement, std::nullopt, fixedList(100.5)),
            c.expanded);
    }
}

TEST(OverlayGeometry, inTheNotchATimedTaskKeepsTheTimeLeftClearOfThisPassesNotch)
{
    const Screen screen = laptop();
    const NotchGeometry geometry = NotchGeometry::measure(screen, kWing, kFaceWing); // notch 188
    const Rect compact = notchFrame(geometry, screen);                               // (512, 950, 370, 32)
    const ListHeight list = fixedList(100);
    struct Case {
        const char* name;
        OverlayPlacement placement;
        NotchGeometry geometry;
        std::optional<double> reserve;
        double width;
    };
    NotchGeometry widerNotch = geometry;
    widerNotch.notchWidth = 300;
    const Case cases[] = {
        {"no timer: covering the compact shape is enough", at(GhostSpot::notch), geometry, std::nullopt, 488},
        {"a small reserve changes nothing", at(GhostSpot::notch), geometry, 120, 488},
        // 188 / 2 + 200 on each side of the screen's middle.
        {"a wide reserve widens the list", at(GhostSpot::notch), geometry, 200, 588},
        {"this pass's wider notch counts", at(GhostSpot::notch), widerNotch, 200, 700},
        {"at a spot the reserve does not apply", at(GhostSpot::topLeft), geometry, 400, 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect from = c.placement.effective().isNotch() ? compact : Rect(8, 917, 370, 32);
        const Rect expanded = expandedFrame(from, c.geometry, screen, c.placement, c.reserve, list);
        EXPECT_EQ(expanded.w(), c.width);
        if (c.placement.effective().isNotch()) {
            EXPECT_EQ(expanded.midX(), screen.frame.midX());
        }
        EXPECT_LE(expanded.minX(), from.minX());
        EXPECT_GE(expanded.maxX(), from.maxX());
    }
}

TEST(OverlayGeometry, heightIsTheListRoundedUpPlusTheRowCappedAtFortyPercent)
{
    const Screen screen = desktop(); // usable height 1015: cap 406
    const Rect compact(8, 1022, 182, 25);
    struct Case {
        double listHeight;
        double height;
    };
    const Case cases[] = {{0, 25}, {100, 125}, {100.01, 126}, {380, 405}, {381, 406}, {5000, 406}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listHeight);
        const Rect expanded = expandedFrame(compact, NotchGeometry::measure(screen, kWing, kFaceWing), screen,
            at(GhostSpot::topLeft), std::nullopt, fixedList(c.listHeight));
        EXPECT_EQ(expanded.h(), c.height);
        EXPECT_EQ(expanded.maxY(), compact.maxY()) << "it hangs from the compact shape's top edge";
    }
}

TEST(OverlayGeometry, listIsMeasuredOnceAtTheFinalWidth)
{
    const Screen screen = laptop();
    const NotchGeometry geometry = NotchGeometry::measure(screen, kWing, kFaceWing);
    std::vector<double> asked;
    const ListHeight list = [&](double width) {
        asked.push_back(width);
        return 40.0;
    };
    expandedFrame(notchFrame(geometry, screen), geometry, screen, at(GhostSpot::notch), 200, list);
    EXPECT_EQ(asked, std::vector<double>{588});
}

TEST(OverlayGeometry, inputAreaSitsOnTheOpenSide)
{
    const Rect compact(869, 48, 182, 25);
    OverlayPlacement dragged = at(GhostSpot::bottomLeft);
    dragged.dragOrigin = Point{869, 48};
    struct Case {
        const char* name;
        OverlayPlacement placement;
        Rect input;
    };
    const Case cases[] = {
        {"below at the top", at(GhostSpot::notch), Rect(869, 12, 182, 36)},
        {"above in the bottom row", at(GhostSpot::bottomLeft), Rect(869, 73, 182, 36)},
        {"below during a drag", dragged, Rect(869, 12, 182, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inputFrame(compact, 36, c.placement), c.input);
    }
}

TEST(OverlayPlacement, effectivePlacementColumnAndDirection)
{
    OverlayPlacement notchTaken = at(GhostSpot::notch);
    notchTaken.isNotchTaken = true;
    EXPECT_EQ(notchTaken.effective(), GhostPlacement::spot(GhostSpot::topRight));
    EXPECT_EQ(notchTaken.column(), GhostSpotColumn::right);

    OverlayPlacement topLeftTaken = at(GhostSpot::topLeft);
    topLeftTaken.isNotchTaken = true;
    EXPECT_EQ(topLeftTaken.effective(), GhostPlacement::spot(GhostSpot::topLeft)) << "only the notch gives way";

    EXPECT_EQ(freeAt(1.0 / 3.0, 0.5).column(), GhostSpotColumn::middle);
    EXPECT_EQ(freeAt(2.0 / 3.0, 0.5).column(), GhostSpotColumn::middle);
    EXPECT_TRUE(at(GhostSpot::bottomRight).opensUp());
    OverlayPlacement dragged = at(GhostSpot::bottomRight);
    dragged.dragOrigin = Point{};
    EXPECT_FALSE(dragged.opensUp());
}

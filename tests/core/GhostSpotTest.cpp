/*
 * Checks the free functions around GhostSpot: which spots a drop may target, the exact string form
 * of each spot, and where pillFrame places a pill for each spot along with its column and row.
 */
#include "core/GhostSpot.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(GhostSpot, notchDropsOutOfTheTargetsOnlyWhileTaken)
{
    const std::vector<GhostSpot> withoutNotch{GhostSpot::topLeft, GhostSpot::topRight, GhostSpot::leftMiddle,
        GhostSpot::rightMiddle, GhostSpot::bottomLeft, GhostSpot::bottomMiddle, GhostSpot::bottomRight};
    // Passing true yields the full list less the notch, in the same order; notch leads
    // allGhostSpots.
    EXPECT_EQ(availableGhostSpots(true), withoutNotch);
    const std::vector<GhostSpot> all(allGhostSpots.begin(), allGhostSpots.end());
    EXPECT_EQ(availableGhostSpots(false), all);
    EXPECT_EQ(all.front(), GhostSpot::notch);
}

TEST(GhostSpot, rawValuesRoundTripAndMatchExactly)
{
    for (GhostSpot spot : allGhostSpots) {
        EXPECT_EQ(ghostSpotFromString(toString(spot)), spot);
    }
    EXPECT_EQ(toString(GhostSpot::bottomMiddle), QStringLiteral("bottomMiddle"));
    // Parsing is exact: no case folding and no trimming of spaces.
    for (const char* text : {"Notch", "TOPLEFT", "topleft", " notch", "notch ", "", "center"}) {
        EXPECT_EQ(ghostSpotFromString(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(GhostSpot, framesSitByColumnAndRowInAnAreaAwayFromTheOrigin)
{
    // A 1000 x 800 area whose bottom-left is at (100, 50), a 200 x 40 pill,
    // a margin of 8.
    const Rect area(100, 50, 1000, 800);
    const Size pill{200, 40};
    struct Case {
        GhostSpot spot;
        Point origin;
        GhostSpotColumn column;
        bool bottomRow;
    };
    // Columns put the pill at the left edge plus margin, centred, or at the right edge less margin
    // and width; rows do the same vertically. So notch sits centred at the top: (600 - 100, 850 -
    // 8 - 40) = (500, 802).
    const Case cases[] = {
        {GhostSpot::notch, {500, 802}, GhostSpotColumn::middle, false},
        {GhostSpot::topLeft, {108, 802}, GhostSpotColumn::left, false},
        {GhostSpot::topRight, {892, 802}, GhostSpotColumn::right, false},
        {GhostSpot::leftMiddle, {108, 430}, GhostSpotColumn::left, false},
        {GhostSpot::rightMiddle, {892, 430}, GhostSpotColumn::right, false},
        {GhostSpot::bottomLeft, {108, 58}, GhostSpotColumn::left, true},
        {GhostSpot::bottomMiddle, {500, 58}, GhostSpotColumn::middle, true},
        {GhostSpot::bottomRight, {892, 58}, GhostSpotColumn::right, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.spot).toStdString());
        EXPECT_EQ(pillFrame(c.spot, pill, area, 8), Rect(c.origin, pill));
        EXPECT_EQ(column(c.spot), c.column);
        EXPECT_EQ(isBottomRow(c.spot), c.bottomRow);
    }
}

TEST(GhostSpot, framesAreNotClampedWhenTheAreaIsTooSmall)
{
    // The same formulas run with no clamp. topRight in a 100 x 30 area gives x = 100 - 8 - 200 =
    // -108 and y = 30 - 8 - 40 = -18, and an empty Rect puts notch at (-100, -48).
    const Rect area(0, 0, 100, 30);
    const Size pill{200, 40};
    EXPECT_EQ(pillFrame(GhostSpot::topRight, pill, area, 8), Rect(-108, -18, 200, 40));
    EXPECT_EQ(pillFrame(GhostSpot::bottomLeft, pill, area, 8), Rect(8, 8, 200, 40));
    EXPECT_EQ(pillFrame(GhostSpot::notch, pill, Rect(), 8), Rect(-100, -48, 200, 40));
}

/*
 * Checks how TourLine turns two points into one of eight arrows and swaps those arrows into each
 * marker in a line's text. The arrow table covers each direction, cases on either side of the
 * sector edges, and equal points. The marker test covers the welcome line, a text with two markers
 * and a text with none.
 */
#include "core/TourLine.h"
#include "core/TourStep.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(TourLine, arrowPointsInEachOfEightDirections)
{
    struct Case {
        Point from;
        Point to;
        const char16_t* arrow;
    };
    // Tracing the edge cases: 41/100 is 0.41, below 0.4142, so it stays in the right sector, while
    // 42/100 tips into the diagonal. Both tiny y offsets around -10 land on the same left arrow,
    // so the sector wraps across 180 degrees.
    const Case cases[] = {
        {{0, 0}, {10, 0}, u"\u2192"},
        {{0, 0}, {10, 10}, u"\u2197"},
        {{0, 0}, {0, 10}, u"\u2191"},
        {{0, 0}, {-10, 10}, u"\u2196"},
        {{0, 0}, {-10, 0}, u"\u2190"},
        {{0, 0}, {-10, -10}, u"\u2199"},
        {{0, 0}, {0, -10}, u"\u2193"},
        {{0, 0}, {10, -10}, u"\u2198"},
        // Away from the origin, and either side of the sector edges at
        // +-22.5 degrees (tan 22.5 is about 0.4142) and at 180 degrees.
        {{100, 100}, {90, 110}, u"\u2196"},
        {{0, 0}, {100, 41}, u"\u2192"},
        {{0, 0}, {100, 42}, u"\u2197"},
        {{0, 0}, {100, -41}, u"\u2192"},
        {{0, 0}, {100, -42}, u"\u2198"},
        {{0, 0}, {-10, -0.001}, u"\u2190"},
        {{0, 0}, {-10, 0.001}, u"\u2190"},
        // Equal points point right.
        {{5, 5}, {5, 5}, u"\u2192"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TourLine::arrow(c.from, c.to), QString::fromUtf16(c.arrow))
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST(TourLine, aimsEveryMarkerAndLeavesOtherTextAlone)
{
    const TourLine welcome = openingLine(TourStep::welcome)->line;
    // The character to the upper right of the pointer.
    EXPECT_EQ(welcome.textAimedFrom({100, 100}, {300, 300}), QStringLiteral("psst. that's me over there \u2197"));

    // Both copies of the marker are replaced, each aimed straight down from (0,0) to (0,-50).
    const TourLine twice{TourLine::arrowToGhost + QStringLiteral(" me ") + TourLine::arrowToGhost, 5};
    EXPECT_EQ(twice.textAimedFrom({0, 0}, {0, -50}), QStringLiteral("\u2193 me \u2193"));

    const TourLine plain{QStringLiteral("nice job :)"), 5};
    EXPECT_EQ(plain.textAimedFrom({0, 0}, {10, 10}), plain.text);
    EXPECT_EQ(TourLine::arrowToGhost, QStringLiteral("{\u2192ghost}"));
}

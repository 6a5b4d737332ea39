/*
 * Checks rectangle arithmetic and the conversions between screen space, Qt's coordinates and panel
 * space. The Rect tests pin down union, half-open containment, negative sizes and intersection.
 * The ScreenSpace cases show that x passes through unchanged and y is flipped against the bottom
 * of the primary screen's Qt rectangle.
 */
#include "platform/Geometry/Geometry.h"
#include "platform/Geometry/QtScreenSpace.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(Rect, unionKeepsZeroSizeRectanglesButIgnoresNull)
{
    const Rect a(10, 10, 20, 20);
    const Rect zero(100, 200, 0, 0);
    // a spans 10..30, and the zero-size rect at (100, 200) still stretches the union to 100 and
    // 200, giving width 90 and height 190; only the null rect is skipped.
    EXPECT_EQ(a.united(zero), Rect(10, 10, 90, 190));
    EXPECT_EQ(zero.united(a), Rect(10, 10, 90, 190));
    EXPECT_EQ(a.united(Rect::null()), a);
    EXPECT_EQ(Rect::null().united(a), a);
    EXPECT_TRUE(Rect::null().united(Rect::null()).isNull());
}

TEST(Rect, containmentIsHalfOpen)
{
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    // The far edges are excluded, so 9.999 is inside and 10 is not.
    EXPECT_TRUE(r.contains(Point{9.999, 9.999}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 10}));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(Rect, negativeSizesReadStandardized)
{
    // x 10 with width -4 covers 6..10, and y 10 with height -6 covers 4..10.
    const Rect r(10, 10, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.minY(), 4);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.standardized(), Rect(6, 4, 4, 6));
}

TEST(Rect, disjointIntersectionIsNull)
{
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersected(Rect(20, 20, 5, 5)).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).intersected(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    // Rectangles that only touch at x = 10 do not intersect, as containment is half-open.
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 10, 10)));
}

TEST(ScreenSpace, flipsAgainstThePrimaryScreenWhateverTheOrigins)
{
    struct Case {
        QRectF primary;
        Rect screen;
        QRectF qt;
    };
    // Screen y is the primary's Qt bottom minus the rect's Qt bottom: 1080 - (200 + 1200) = -320
    // here, and in the last case (50 + 900) - (50 + 40) = 860.
    const Case cases[] = {
        // A second screen right of a 1920x1080 primary, its top 200 px lower.
        {QRectF(0, 0, 1920, 1080), Rect(1920, -320, 1280, 1200), QRectF(1920, 200, 1280, 1200)},
        // A primary whose Qt origin is not at zero.
        {QRectF(100, 50, 1440, 900), Rect(0, 0, 1440, 900), QRectF(0, 50, 1440, 900)},
        {QRectF(100, 50, 1440, 900), Rect(10, 860, 20, 40), QRectF(10, 50, 20, 40)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toQt(c.screen, c.primary), c.qt);
        EXPECT_EQ(fromQt(c.qt, c.primary), c.screen);
    }
    // With nothing below it, y 1080 is the top edge, so it maps to Qt's y 0.
    EXPECT_EQ(toQt(Point{5, 1080}, QRectF(0, 0, 1920, 1080)), QPointF(5, 0));
    EXPECT_EQ(fromQt(QPointF(5, 0), QRectF(0, 0, 1920, 1080)), (Point{5, 1080}));
}

TEST(PanelSpace, roundTripsThroughTheScreen)
{
    const Rect panel(100, 500, 400, 300);
    const Rect frame(150, 700, 50, 40);
    // y is measured up from the panel's bottom edge, not the frame's: 800 - 740 = 60. x is
    // measured from the left: 150 - 100 = 50.
    const PanelRect local = toPanelSpace(frame, panel);
    EXPECT_EQ(local, PanelRect(50, 60, 50, 40));
    EXPECT_EQ(toScreenSpace(local, panel), frame);
}

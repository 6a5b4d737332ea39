/*
 * Tests the palette values: hex to colour conversion, the single shared black palette, value
 * comparison of tinted palettes, the muted colour, and withOpacity. withOpacity scales the alpha a
 * colour already has instead of replacing it.
 */
#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/Palette.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(Palette, hexColoursAreOpaqueSrgbBytes)
{
    // Each byte of the hex value becomes one channel, red first, and alpha is always full.
    const QColor color = colorFromHex(0x8E8E93);
    EXPECT_EQ(color, QColor::fromRgb(142, 142, 147));
    EXPECT_EQ(color.alphaF(), 1.0f);
}

TEST(Palette, sharedBlackIsWhiteInkOnBlack)
{
    EXPECT_EQ(Palette::black(), Palette::black(0xFFFFFF));
    EXPECT_EQ(Palette::black().fill, QColor(Qt::black));
    // Equal addresses show that black() hands back one shared object rather than a fresh value
    // each call.
    EXPECT_EQ(&Palette::black(), &Palette::black());
    EXPECT_EQ(palette(Colorway::light, true), Palette::black());
    EXPECT_EQ(palette(Colorway::black, false), Palette::black());
}

TEST(Palette, tintedPalettesAreValuesComparedColourByColour)
{
    const Palette first = Palette::tinted(0xCDEFDD, 0x14382A, 0x4FCB8C);
    Palette second = Palette::tinted(0xCDEFDD, 0x14382A, 0x4FCB8C);
    EXPECT_EQ(first, second);
    second.dash = withOpacity(second.ink, 0.36);
    EXPECT_NE(first, second);
}

TEST(Palette, mutedIsTheInkAtSixtyPercent)
{
    const Palette p = Palette::tinted(0xF9D6E3, 0x4A1D2F, 0xF284AE);
    EXPECT_EQ(p.muted.rgb(), p.ink.rgb());
    EXPECT_FLOAT_EQ(p.muted.alphaF(), 0.6f);
    EXPECT_EQ(p.muted, withOpacity(p.ink, 0.6));
}

TEST(Palette, opacityMultipliesRatherThanReplaces)
{
    const QColor half = withOpacity(colorFromHex(0x123456), 0.5);
    // Half of half gives 0.25. The tolerance allows for QColor storing alpha as an integer.
    EXPECT_NEAR(withOpacity(half, 0.5).alphaF(), 0.25, 1e-4);
}

/*
 * Checks the palettes the colorways resolve to in and away from the notch, along with their raw
 * and display names and swatches. The expected palettes are built from two helpers: a black one
 * whose ink varies, and a tinted one where every shade comes from one ink colour at fixed
 * opacities. schemeCases lists the schemes in kAllColorways order, so the round-trip test can
 * compare by index. A swatch sheet of every palette is saved as a snapshot for looking at.
 */
#include "app/Overlay/Model/Colorway.h"

#include "support/Snapshot.h"

#include <QImage>
#include <QPainter>
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brindo;

namespace {

// Opaque by default; the opacity becomes the colour's alpha.
QColor rgb(int r, int g, int b, double opacity = 1)
{
    QColor color = QColor::fromRgb(r, g, b);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// In the notch every scheme is on black with the same greys; only the ink differs.
Palette blackWithInk(QColor ink)
{
    return Palette{
        .fill = rgb(0, 0, 0),
        .ink = ink,
        .muted = rgb(142, 142, 147),
        .row = rgb(28, 28, 30),
        .raised = rgb(58, 58, 60),
        .line = rgb(44, 44, 46),
        .dash = rgb(99, 99, 102),
        .done = rgb(48, 209, 88),
    };
}

// Away from the notch, muted, row, raised, line and dash are the ink at 0.6, 0.07, 0.16, 0.12 and
// 0.35 opacity.
Palette tinted(QColor fill, int r, int g, int b, QColor done)
{
    return Palette{
        .fill = fill,
        .ink = rgb(r, g, b),
        .muted = rgb(r, g, b, 0.6),
        .row = rgb(r, g, b, 0.07),
        .raised = rgb(r, g, b, 0.16),
        .line = rgb(r, g, b, 0.12),
        .dash = rgb(r, g, b, 0.35),
        .done = done,
    };
}

struct SchemeCase {
    Colorway colorway;
    QString raw;
    Palette inNotch;
    Palette away;
};

// Must stay in kAllColorways order, as rawNamesRoundTripInDeclarationOrder compares by index.
std::vector<SchemeCase> schemeCases()
{
    const Palette white = blackWithInk(rgb(255, 255, 255));
    // Black uses the same white-ink palette in and away from the notch.
    return {
        {Colorway::black, "black", white, white},
        {Colorway::light, "light", white, tinted(rgb(0xF5, 0xF5, 0xF7), 0x1C, 0x1C, 0x1E, rgb(0x86, 0xD9, 0xA2))},
        {Colorway::lavender, "lavender", blackWithInk(rgb(0xC9, 0xB8, 0xFF)),
            tinted(rgb(0xDC, 0xD3, 0xF7), 0x2E, 0x23, 0x50, rgb(0xA9, 0x8B, 0xF0))},
        {Colorway::mint, "mint", blackWithInk(rgb(0x9E, 0xE6, 0xC1)),
            tinted(rgb(0xCD, 0xEF, 0xDD), 0x14, 0x38, 0x2A, rgb(0x4F, 0xCB, 0x8C))},
        {Colorway::babyBlue, "babyBlue", blackWithInk(rgb(0xA9, 0xD4, 0xFF)),
            tinted(rgb(0xCF, 0xE6, 0xFA), 0x12, 0x32, 0x4F, rgb(0x5F, 0xAE, 0xF2))},
        {Colorway::babyPink, "babyPink", blackWithInk(rgb(0xFF, 0xB8, 0xD2)),
            tinted(rgb(0xF9, 0xD6, 0xE3), 0x4A, 0x1D, 0x2F, rgb(0xF2, 0x84, 0xAE))},
    };
}

} // namespace

TEST(Colorway, everySchemeResolvesToItsPaletteInAndAwayFromTheNotch)
{
    for (const SchemeCase& c : schemeCases()) {
        EXPECT_EQ(palette(c.colorway, true), c.inNotch) << c.raw.toStdString();
        EXPECT_EQ(palette(c.colorway, false), c.away) << c.raw.toStdString();
        EXPECT_EQ(swatch(c.colorway, false), c.away.fill) << c.raw.toStdString();
    }
}

TEST(Colorway, rawNamesRoundTripInDeclarationOrder)
{
    const auto cases = schemeCases();
    ASSERT_EQ(kAllColorways.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(kAllColorways[i], cases[i].colorway);
        EXPECT_EQ(toString(cases[i].colorway), cases[i].raw);
        EXPECT_EQ(colorwayFromString(cases[i].raw), cases[i].colorway);
    }
}

TEST(Colorway, onlyExactRawNamesNameAScheme)
{
    // Matching is exact: a different case, a space or an empty string gives no scheme.
    for (const QString raw : {"baby blue", "", "BabyBlue", "Black", " mint", "mint "}) {
        EXPECT_EQ(colorwayFromString(raw), std::nullopt) << raw.toStdString();
    }
}

TEST(Colorway, blackIsWhiteInTheNotchOnly)
{
    EXPECT_EQ(swatch(Colorway::black, true), rgb(255, 255, 255));
    EXPECT_EQ(swatch(Colorway::black, false), rgb(0, 0, 0));
    EXPECT_EQ(name(Colorway::black, true), "white");
    EXPECT_EQ(name(Colorway::black, false), "black");
    EXPECT_EQ(swatch(Colorway::mint, true), swatch(Colorway::mint, false));
}

TEST(Colorway, displayNamesSpellOutTheBabyColours)
{
    EXPECT_EQ(name(Colorway::babyBlue, false), "baby blue");
    EXPECT_EQ(name(Colorway::babyPink, true), "baby pink");
    EXPECT_EQ(name(Colorway::light, true), "light");
    EXPECT_EQ(name(Colorway::lavender, false), "lavender");
}

// A sheet of every palette (in the notch above, away below) to look at.
TEST(Colorway, swatchSheetSnapshot)
{
    constexpr int kCell = 24;
    // Eight cells plus an 8-pixel gap: 200 per scheme, so the sheet is 1200 × 56.
    constexpr int kSchemeWidth = kCell * 8 + 8;
    QImage sheet(kSchemeWidth * 6, kCell * 2 + 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t i = 0; i < kAllColorways.size(); ++i) {
        for (const bool inNotch : {true, false}) {
            const Palette p = palette(kAllColorways[i], inNotch);
            const int x0 = static_cast<int>(i) * kSchemeWidth;
            // The away row starts at 28, below the in-notch row with a 4-pixel gap.
            const int y0 = inNotch ? 0 : kCell + 4;
            painter.fillRect(x0, y0, kCell * 8, kCell, p.fill);
            int x = x0;
            for (const QColor& color : {p.fill, p.ink, p.muted, p.row, p.raised, p.line, p.dash, p.done}) {
                painter.fillRect(x + 3, y0 + 3, kCell - 6, kCell - 6, color);
                x += kCell;
            }
        }
    }
    painter.end();
    // At (36, 12) lies the second cell of black's in-notch row, its ink, which must be white.
    EXPECT_EQ(sheet.pixelColor(kCell + 12, 12), rgb(255, 255, 255));
    test::saveSnapshot(sheet, QStringLiteral("palettes"));
}

/*
 * Checks each settings font's pixel size and weight, reading the size back through
 * FractionalPixels so half sizes such as 13.5 show. It then measures one line to prove the 12.5
 * section font is really drawn between the 12 and 13 sizes.
 */
#include "app/App/Settings/SettingsType.h"

#include "platform/Text/FractionalPixels.h"
#include "platform/Text/QtTextMeasurer.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(SettingsType, everyFontHasItsSizeAndWeightHalfPixelsIncluded)
{
    struct Case {
        const char* name;
        // Held by reference to the font SettingsType returns.
        const QFont& font;
        double size;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"title", SettingsType::title(), 22, QFont::Bold},
        {"intro", SettingsType::intro(), 13.5, QFont::Normal},
        {"rowTitle", SettingsType::rowTitle(), 14, QFont::Medium},
        {"body", SettingsType::body(), 13.5, QFont::Normal},
        {"section", SettingsType::section(), 12.5, QFont::DemiBold},
        {"caption", SettingsType::caption(), 12, QFont::Normal},
        {"button", SettingsType::button(), 13.5, QFont::Medium},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_DOUBLE_EQ(FractionalPixels::pixelSize(k.font), k.size);
        EXPECT_EQ(k.font.weight(), k.weight);
    }
    // Set between the whole sizes around it, not rounded to one of them.
    const QtTextMeasurer measurer;
    const QString line = QStringLiteral("your shortcuts");
    // Each comparison must clear half a pixel, so a font rounded to 12 or 13 would fail one of
    // them.
    EXPECT_LT(measurer.width(line, SettingsType::section()), measurer.width(line, SettingsType::make(13, QFont::DemiBold)) - 0.5);
    EXPECT_GT(measurer.width(line, SettingsType::section()), measurer.width(line, SettingsType::make(12, QFont::DemiBold)) + 0.5);
}

/*
 * Gives the tour card fixed colours and builds its fonts from a base family, forcing a whole pixel
 * size, the asked weight and an upright style.
 */
#include "app/Tour/CardStyle.h"

#include "app/Drawing/Palette.h"
#include "platform/Text/TaskFont.h"

#include <QFontDatabase>

#include <cmath>

namespace brindo::CardStyle {

QColor fill() { return colorFromHex(0xF7F7F9); }
QColor ink() { return colorFromHex(0x1C1C1E); }
QColor body() { return colorFromHex(0x55555A); }
QColor quiet() { return colorFromHex(0x8A8A90); }
QColor ok() { return colorFromHex(0x2E7D4F); }
QColor sleepy() { return colorFromHex(0xE6E6EA); }

namespace {

// Subtracting 0.01 before rounding up sends 12.5 to 13 and 13 to 13, and also 13.005 to 13, so a
// size a hair over a whole number is not pushed up a pixel.
QFont sized(QFont font, double pixelSize, QFont::Weight weight)
{
    // Pixel sizes are whole; the half sizes of the card round up.
    font.setPixelSize(static_cast<int>(std::ceil(pixelSize - 0.01)));
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

} // namespace

QFont font(double pixelSize, QFont::Weight weight)
{
    return sized(TaskFont::font(), pixelSize, weight);
}

QFont plainFont(double pixelSize, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), pixelSize, weight);
}

} // namespace brindo::CardStyle

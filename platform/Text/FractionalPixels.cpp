/*
 * Turns a requested pixel size into a QFont and back: whole sizes become pixel sizes, others
 * become point sizes at the logical DPI, and scaled() swaps the latter for an oversampled pixel
 * font.
 */
#include "platform/Text/FractionalPixels.h"

#include <cmath>

namespace brindo::FractionalPixels {

namespace {

bool isWhole(double pixels)
{
    return std::abs(pixels - std::round(pixels)) < 1e-6;
}

} // namespace

QFont sized(QFont font, double pixels)
{
    if (isWhole(pixels)) {
        font.setPixelSize(static_cast<int>(std::lround(pixels)));
    } else {
        // A 13.5 px request becomes 13.5 × 72 / 96 = 10.125 pt.
        font.setPointSizeF(pixels * 72 / kLogicalDpi);
    }
    return font;
}

double pixelSize(const QFont& font)
{
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    return font.pointSizeF() * kLogicalDpi / 72;
}

Scaled scaled(const QFont& font)
{
    const double pixels = pixelSize(font);
    // A pixel-sized font, a zero, negative or NaN size, or a whole size is drawn as is.
    if (font.pixelSize() > 0 || !(pixels > 0) || isWhole(pixels)) {
        return {font, 1};
    }
    QFont large = font;
    large.setPixelSize(static_cast<int>(std::lround(pixels * kOversample)));
    return {large, 1.0 / kOversample};
}

} // namespace brindo::FractionalPixels

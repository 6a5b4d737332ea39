#pragma once

#include <QFont>

namespace brindo {

// Qt sets type at whole pixel sizes only: a font asked for at 13.5 px is set
// at 14. A size between two whole pixels is therefore asked for as a point
// size at Qt 6's logical 96 dots per inch (0.75 pt a pixel), which the font
// keeps as given; the measurer and the drawing helpers lay such a font out at
// kOversample times its size and scale the result back down. Fonts at whole
// pixel sizes are left to Qt as they are.
namespace FractionalPixels {

inline constexpr double kLogicalDpi = 96;
inline constexpr int kOversample = 4;

// `font` at `pixels`, whole or not.
QFont sized(QFont font, double pixels);

// The size `font` asks for, in pixels.
double pixelSize(const QFont& font);

// The font to lay text out in and the scale to draw that layout at: `font`
// itself at 1 when Qt can set its size as asked, else the font at kOversample
// times its size, drawn at 1 / kOversample.
struct Scaled {
    QFont font;
    double scale = 1;
};
Scaled scaled(const QFont& font);

} // namespace FractionalPixels

} // namespace brindo

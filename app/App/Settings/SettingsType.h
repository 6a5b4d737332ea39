#pragma once

#include <QFont>

namespace brindo {

// The settings window's type scale: the rounded family of the task font (the
// desktop's sans where none is installed) at seven sizes and weights. Sizes
// are in pixels; the half-pixel ones keep their half (FractionalPixels).
namespace SettingsType {

inline constexpr double kTitleSize = 22;
inline constexpr double kIntroSize = 13.5;
inline constexpr double kRowTitleSize = 14;
inline constexpr double kBodySize = 13.5;
inline constexpr double kSectionSize = 12.5;
inline constexpr double kCaptionSize = 12;
inline constexpr double kButtonSize = 13.5;

// The greeting "hi, i'm brindo": 22, bold.
const QFont& title();
// The line under the greeting: 13.5, regular.
const QFont& intro();
// A row's title: 14, medium.
const QFont& rowTitle();
// Everything else: 13.5, regular.
const QFont& body();
// The section label: 12.5, semibold.
const QFont& section();
// Captions, the version line and its links: 12, regular.
const QFont& caption();
// The outline button's label: 13.5, medium.
const QFont& button();

// The rounded font at `size` and `weight`.
QFont make(double size, QFont::Weight weight);

} // namespace SettingsType

} // namespace brindo

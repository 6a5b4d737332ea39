#pragma once

#include "app/Drawing/Palette.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace brindo {

// How the settings window draws its one big button: the label centred across
// the full width in a rounded outline, filled with the row colour under the
// pointer, shrinking a little while pressed.
namespace OutlineButtonStyle {

inline constexpr double kVerticalPadding = 10;
inline constexpr double kCornerRadius = 14;
inline constexpr double kBorderWidth = 1.5;
inline constexpr double kPressedScale = 0.97;
inline constexpr double kPressedOpacity = 0.8;
// The press follows a spring; hovering an ease-out.
inline constexpr double kPressResponse = 0.2;
inline constexpr double kPressDamping = 0.7;
inline constexpr double kHoverDuration = 0.15;

// Draws the button into `bounds`. `hover` and `press` run from 0 to 1 (they
// are in between while they animate); a button with keyboard focus draws its
// outline in the muted colour.
void paint(QPainter& painter, const QRectF& bounds, const QString& label, const QFont& font, double hover, double press,
    bool focused, const Palette& palette);

} // namespace OutlineButtonStyle

} // namespace brindo

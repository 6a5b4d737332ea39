#pragma once

#include "app/Drawing/Palette.h"

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace brindo {

// How the settings window draws an on/off switch: a capsule track with a
// round knob, ink when on and the raised grey when off.
namespace PillToggleStyle {

inline constexpr double kTrackWidth = 36;
inline constexpr double kTrackHeight = 21;
inline constexpr double kKnobInset = 2.5;
inline constexpr double kDisabledOpacity = 0.6;
// The knob and the colours move with an ease-out of this length.
inline constexpr double kChangeDuration = 0.15;

inline QSizeF size()
{
    return {kTrackWidth, kTrackHeight};
}

// What the switch shows at `progress` (0 off, 1 on, between while it moves).
struct Look {
    QColor track;
    QColor knob;
    QRectF knobRect;

    bool operator==(const Look&) const = default;
};
Look look(const QRectF& track, double progress, const Palette& palette);

// Draws the switch into `track` at `progress`; with keyboard focus it gets a
// thin ring in the muted colour along its edge.
void paint(QPainter& painter, const QRectF& track, double progress, bool enabled, bool focused, const Palette& palette);

// The colour a fraction `t` of the way from `from` to `to`.
QColor mix(const QColor& from, const QColor& to, double t);

} // namespace PillToggleStyle

} // namespace brindo

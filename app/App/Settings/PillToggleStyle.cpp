/*
 * Works out and draws the switch. look turns a progress value into a track colour, a knob colour
 * and a knob rectangle, paint draws them, and mix blends colours for both this and
 * OutlineButtonStyle.
 */
#include "app/App/Settings/PillToggleStyle.h"

#include "app/Overlay/Views/ContinuousShape.h"

#include <QPainter>

#include <algorithm>

namespace brindo::PillToggleStyle {

QColor mix(const QColor& from, const QColor& to, double t)
{
    // Clamping t keeps the result between the two colours. Each component, alpha included, is
    // blended linearly in RGB.
    const double k = std::clamp(t, 0.0, 1.0);
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * k),
        static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * k),
        static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * k),
        static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
}

Look look(const QRectF& track, double progress, const Palette& palette)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    // The knob is a circle as tall as the track less the inset at top and bottom. On the 21 by 36
    // track it is 16 pt and slides from left+2.5 at 0 to left+17.5 at 1.
    const double side = track.height() - 2 * kKnobInset;
    const double leading = track.left() + kKnobInset;
    const double trailing = track.right() - kKnobInset - side;
    return {
        .track = mix(palette.raised, palette.ink, t),
        .knob = mix(QColor(Qt::white), palette.fill, t),
        .knobRect = QRectF(leading + (trailing - leading) * t, track.top() + kKnobInset, side, side),
    };
}

void paint(QPainter& painter, const QRectF& track, double progress, bool enabled, bool focused, const Palette& palette)
{
    const Look shown = look(track, progress, palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : kDisabledOpacity));
    painter.setPen(Qt::NoPen);
    painter.fillPath(ContinuousShape::capsule(track), shown.track);
    if (focused) {
        // The pen runs along a capsule inset by half its width, so the ring lies wholly inside the
        // track.
        constexpr double ring = 1.5;
        painter.setPen(QPen(palette.muted, ring));
        painter.drawPath(ContinuousShape::capsule(track.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2)));
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(shown.knob);
    painter.drawEllipse(shown.knobRect);
    painter.restore();
}

} // namespace brindo::PillToggleStyle

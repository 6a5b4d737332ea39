#include "app/App/Settings/OutlineButtonStyle.h"

#include "app/App/Settings/PillToggleStyle.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/FractionalPixels.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace brindo::OutlineButtonStyle {

void paint(QPainter& painter, const QRectF& bounds, const QString& label, const QFont& font, double hover, double press,
    bool focused, const Palette& palette)
{
    const double pressed = std::clamp(press, 0.0, 1.0);
    const double scale = 1.0 + (kPressedScale - 1.0) * pressed;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (1.0 + (kPressedOpacity - 1.0) * pressed));
    const QPointF centre = bounds.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The fill shows while hovered or pressed, whichever is further along.
    const double filled = std::max(std::clamp(hover, 0.0, 1.0), pressed);
    const QPainterPath outline = ContinuousShape::roundedRect(bounds, kCornerRadius);
    if (filled > 0) {
        painter.fillPath(outline, PillToggleStyle::mix(QColor(0, 0, 0, 0), palette.row, filled));
    }
    // Stroked inside its edge: the pen runs along a shape inset by half its width.
    const double half = kBorderWidth / 2;
    QPen pen(focused ? palette.muted : palette.raised, kBorderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(bounds.adjusted(half, half, -half, -half), kCornerRadius - half));

    // The label's size may lie between two whole pixels: set larger, drawn scaled down.
    const FractionalPixels::Scaled set = FractionalPixels::scaled(font);
    painter.setFont(set.font);
    painter.setPen(palette.ink);
    const double textWidth = QFontMetricsF(set.font).horizontalAdvance(label) * set.scale;
    painter.translate(bounds.center().x() - textWidth / 2, TextLine::centredBaseline(font, bounds));
    painter.scale(set.scale, set.scale);
    painter.drawText(QPointF(0, 0), label);
    painter.restore();
}

} // namespace brindo::OutlineButtonStyle

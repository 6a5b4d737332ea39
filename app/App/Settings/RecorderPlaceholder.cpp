/*
 * Draws an outlined capsule with the muted caption text centred in it, and takes no input. Its
 * object name is the given name, while its accessible name is the text shown.
 */
#include "app/App/Settings/RecorderPlaceholder.h"

#include "app/App/Settings/SettingsType.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <cmath>

namespace brindo {

const QString RecorderPlaceholder::kText = QStringLiteral("not set up");

RecorderPlaceholder::RecorderPlaceholder(const TextMeasurer& measurer, const QString& name, QWidget* parent)
    : QWidget(parent)
    , measurer_(measurer)
    , name_(name)
{
    setObjectName(name);
    setAccessibleName(kText);
}

QSize RecorderPlaceholder::sizeHint() const
{
    // The caption's width plus the height, leaving room for the rounded ends on both sides.
    const double width = measurer_.width(kText, SettingsType::caption()) + kHeight;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kHeight)};
}

void RecorderPlaceholder::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pt pen so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(palette.raised, 1.5));
    painter.drawPath(ContinuousShape::capsule(box));
    const QFont& font = SettingsType::caption();
    painter.setFont(font);
    painter.setPen(palette.muted);
    const double textWidth = measurer_.width(kText, font);
    painter.drawText(QPointF(box.center().x() - textWidth / 2, TextLine::centredBaseline(font, box)), kText);
}

} // namespace brindo

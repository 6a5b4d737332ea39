/*
 * A button drawn as nothing but its underlined caption text and sized to that text. Its colour
 * turns from muted to ink while it has keyboard focus.
 */
#include "app/App/Settings/SettingsLink.h"

#include "app/App/Settings/SettingsType.h"
#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <cmath>

namespace brindo {

SettingsLink::SettingsLink(const TextMeasurer& measurer, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , measurer_(measurer)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    ArrowPointer::apply(*this);
}

QSize SettingsLink::sizeHint() const
{
    const QFont& font = SettingsType::caption();
    // The measured text width and one line's height, each rounded up with no padding, so the
    // clickable area is just the text.
    return {static_cast<int>(std::ceil(measurer_.width(text(), font))),
        static_cast<int>(std::ceil(TextLine::height(measurer_, font)))};
}

void SettingsLink::paintEvent(QPaintEvent*)
{
    QFont font = SettingsType::caption();
    // The underline is set on a copy, so the shared caption font is left unchanged.
    font.setUnderline(true);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    const Palette palette = PaletteEnvironment::palette(this);
    painter.setPen(hasFocus() ? palette.ink : palette.muted);
    painter.drawText(QPointF(0, TextLine::centredBaseline(font, QRectF(rect()))), text());
}

} // namespace brindo

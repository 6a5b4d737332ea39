/*
 * Drives the settings window's outline button from two animated values, hover and press. Enter and
 * leave move hover, the button's pressed and released signals move press, and every change of
 * either repaints. paintEvent hands their presented values to OutlineButtonStyle::paint, and
 * hiding snaps both back to zero.
 */
#include "app/App/Settings/OutlineButton.h"

#include "app/App/Settings/OutlineButtonStyle.h"
#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TextMeasurer.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

namespace brindo {

OutlineButton::OutlineButton(const TextMeasurer& measurer, const QString& label, QFont font, QWidget* parent)
    : QAbstractButton(parent)
    , measurer_(measurer)
    , font_(std::move(font))
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    ArrowPointer::apply(*this);
    // Each animation step only asks for a repaint; paintEvent reads the values back.
    hover_.onChange = [this] { update(); };
    press_.onChange = [this] { update(); };
    // Press follows the button's own pressed and released signals rather than raw mouse events.
    connect(this, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { setPressed(false); });
}

double OutlineButton::fittingHeight() const
{
    return TextLine::height(measurer_, font_) + 2 * OutlineButtonStyle::kVerticalPadding;
}

QSize OutlineButton::sizeHint() const
{
    // The label's measured width plus one corner radius on each side, rounded up. For example, a
    // 100 pt label gives 128.
    const double width = measurer_.width(text(), font_) + 2 * OutlineButtonStyle::kCornerRadius;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(fittingHeight()))};
}

void OutlineButton::setHovered(bool hovered)
{
    // The button's own motion runs whatever the reduce-motion setting says.
    hover_.animate(hovered ? 1.0 : 0.0, Animation::easeOut(OutlineButtonStyle::kHoverDuration).ignoringReduceMotion());
}

void OutlineButton::setPressed(bool pressed)
{
    press_.animate(pressed ? 1.0 : 0.0,
        Animation::spring(OutlineButtonStyle::kPressResponse, OutlineButtonStyle::kPressDamping).ignoringReduceMotion());
}

void OutlineButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void OutlineButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void OutlineButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // jump sets the value without animating, so a button hidden mid-hover or mid-press does not
    // reappear half filled.
    hover_.jump(0.0);
    press_.jump(0.0);
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OutlineButtonStyle::paint(painter, QRectF(rect()), text(), font_, hover_.presented(), press_.presented(),
        hasFocus(), PaletteEnvironment::palette(this));
}

} // namespace brindo

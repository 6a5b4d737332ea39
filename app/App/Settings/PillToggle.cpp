/*
 * A checkable button drawn as a switch. Its toggled signal feeds follow, which moves one animated
 * progress value between 0 and 1. paintEvent draws PillToggleStyle at that progress.
 */
#include "app/App/Settings/PillToggle.h"

#include "app/App/Settings/PillToggleStyle.h"
#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Drawing/PaletteEnvironment.h"

#include <QPainter>

#include <cmath>

namespace brindo {

PillToggle::PillToggle(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    ArrowPointer::apply(*this);
    // The size is fixed to the style's track of 36 by 21, so layouts never stretch the switch.
    setFixedSize(sizeHint());
    progress_.onChange = [this] { update(); };
    connect(this, &QAbstractButton::toggled, this, &PillToggle::follow);
}

QSize PillToggle::sizeHint() const
{
    const QSizeF size = PillToggleStyle::size();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void PillToggle::follow(bool checked)
{
    const double target = checked ? 1.0 : 0.0;
    // A hidden switch jumps straight to its state, so it never shows the knob sliding when it
    // first appears.
    if (!isVisible()) {
        progress_.jump(target);
        return;
    }
    // The switch's own short move runs whatever the reduce-motion setting says.
    progress_.animate(target, Animation::easeOut(PillToggleStyle::kChangeDuration).ignoringReduceMotion());
}

void PillToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PillToggleStyle::paint(painter, QRectF(QPointF(0, 0), PillToggleStyle::size()), progress_.presented(), isEnabled(), hasFocus(),
        PaletteEnvironment::palette(this));
}

} // namespace brindo

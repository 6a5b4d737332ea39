/*
 * Turns Qt mouse and hover events into one click callback and one hover flag. A left press where
 * takesClick accepts it is claimed; the matching release fires clicked only if it also lands
 * there, and any other press or release is ignored so it passes on. Enter and leave set the hover
 * until setPointerOver first runs; from then on only the owner and hiding change it.
 */
#include "app/Overlay/Views/ClickableView.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace brindo {

ClickableView::ClickableView(QWidget* parent)
    : QWidget(parent)
{
}

bool ClickableView::takesClick(const QPointF& point) const
{
    return rect().contains(point.toPoint());
}

void ClickableView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton && takesClick(event->position());
    if (!pressed_) {
        event->ignore();
        return;
    }
    event->accept();
}

void ClickableView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (!wasPressed) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton && takesClick(event->position())) {
        // Last: the click may rebuild, hide or retire this view.
        clicked(event->position());
    }
}

void ClickableView::setPointerOver(bool over)
{
    hoverFromOwner_ = true;
    setHovered(over);
}

void ClickableView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!hoverFromOwner_) {
        setHovered(true);
    }
}

void ClickableView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!hoverFromOwner_) {
        setHovered(false);
    }
}

void ClickableView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding always clears the hover, even while the owner drives it, so a hidden view never stays
    // lit.
    setHovered(false);
}

void ClickableView::setHovered(bool hovered)
{
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    hoverChanged();
}

} // namespace brindo

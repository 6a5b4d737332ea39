#include "app/Overlay/Panels/HoverHostingView.h"

#include "app/Overlay/Views/Retire.h"

namespace brindo {

HoverHostingView::HoverHostingView(QWidget* rootView, QWidget* parent)
    : QWidget(parent)
{
    // The first click into a panel reaches the view at once: our panels never
    // activate, so there is no click that only activates.
    setAttribute(Qt::WA_Hover);
    setRootView(rootView);
}

void HoverHostingView::setRootView(QWidget* view)
{
    if (root_ == view) {
        return;
    }
    // The old root may be replaced from inside one of its own events.
    retire(root_);
    root_ = view;
    if (view != nullptr) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void HoverHostingView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverHostingView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverHostingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden view gets no leave event; the pointer is no longer over it.
    setHovered(false);
}

void HoverHostingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (root_) {
        root_->setGeometry(rect());
    }
}

void HoverHostingView::setHovered(bool hovered)
{
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    if (onHoverChange) {
        onHoverChange(hovered);
    }
}

} // namespace brindo

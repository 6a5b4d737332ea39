/*
 * Scrolls a list in fixed ticks while a reorder drag sits in an edge zone, and reports how far the
 * list moved since the drag began. Containers install the scroller as a widget property, and rows
 * find it by walking up their parents. dragMoved picks a speed from the pointer's y and starts or
 * stops a repeating timer. Each tick moves the vertical scroll bar, and the container's scrolled()
 * call then compares the new offset with the one recorded at the drag's first move.
 */
#include "app/Overlay/Views/DragAutoScroller.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {
constexpr const char* kScrollerProperty = "brindo.dragAutoScroller";
} // namespace

DragAutoScroller::DragAutoScroller(MainQueue& queue, QObject* parent)
    : QObject(parent)
    , queue_(queue)
{
}

DragAutoScroller::~DragAutoScroller() = default;

DragAutoScroller* DragAutoScroller::find(const QWidget* view)
{
    for (const QWidget* each = view; each != nullptr; each = each->parentWidget()) {
        const QVariant value = each->property(kScrollerProperty);
        if (value.isValid()) {
            return qobject_cast<DragAutoScroller*>(value.value<QObject*>());
        }
    }
    return nullptr;
}

void DragAutoScroller::install(QWidget* view, DragAutoScroller* scroller)
{
    view->setProperty(kScrollerProperty, scroller ? QVariant::fromValue(static_cast<QObject*>(scroller)) : QVariant());
}

QAbstractScrollArea* DragAutoScroller::scrollView() const
{
    return scrollView_.data();
}

void DragAutoScroller::setScrollView(QAbstractScrollArea* scrollView)
{
    scrollView_ = scrollView;
}

Subscription DragAutoScroller::subscribeScrolledDuringDrag(std::function<void()> handler)
{
    return scrolledDuringDrag_.subscribe(std::move(handler));
}

void DragAutoScroller::scrolled(double offset)
{
    offset_ = offset;
    if (dragStartOffset_) {
        // Positive when the list moved down: an offset of 180 against a start of 100 reports 80.
        scrolledDuringDrag_.set(offset - *dragStartOffset_);
    }
}

double DragAutoScroller::speedFor(double y, const QRectF& frame)
{
    // Example with a frame from 100 to 500: y 116 is 16 deep in the top zone, giving -6; y 90 is
    // 42 deep, capped at -12; y 300 is in neither zone, giving 0.
    const double topDepth = (frame.top() + kEdgeZone) - y;
    if (topDepth > 0) {
        return -kMaxSpeed * std::min(1.0, topDepth / kEdgeZone);
    }
    const double bottomDepth = y - (frame.bottom() - kEdgeZone);
    if (bottomDepth > 0) {
        return kMaxSpeed * std::min(1.0, bottomDepth / kEdgeZone);
    }
    return 0;
}

void DragAutoScroller::dragMoved(double y)
{
    if (!dragStartOffset_) {
        dragStartOffset_ = offset_;
        carry_ = 0;
    }
    const double speed = speedFor(y, visibleFrame_);
    // A turn of direction must not spend what the other direction left over.
    if ((speed > 0) != (speed_ > 0) || speed == 0) {
        carry_ = 0;
    }
    speed_ = speed;
    if (speed_ != 0) {
        startTicking();
    } else {
        stopTicking();
    }
}

void DragAutoScroller::dragEnded()
{
    stopTicking();
    dragStartOffset_.reset();
    carry_ = 0;
    scrolledDuringDrag_.set(0.0);
}

void DragAutoScroller::startTicking()
{
    if (timer_) {
        return;
    }
    // Owned by the scroller, so it stops when the scroller goes; the pointer
    // guard covers a tick already on its way.
    timer_ = queue_.every(kTickInterval, 0, [self = QPointer<DragAutoScroller>(this)] {
        if (self) {
            self->step();
        }
    });
}

void DragAutoScroller::stopTicking()
{
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void DragAutoScroller::step()
{
    QAbstractScrollArea* const area = scrollView_.data();
    QScrollBar* const bar = area ? area->verticalScrollBar() : nullptr;
    if (bar == nullptr) {
        stopTicking();
        return;
    }
    // The scroll bar's range already is 0 to content height less visible
    // height, its value the offset from the top, whichever way the content
    // is drawn.
    const int maximum = std::max(0, bar->maximum());
    const int current = std::clamp(bar->value(), 0, maximum);
    // Rounding leans toward the current value and keeps the remainder in carry_. Example: value
    // 40, speed 0.75 gives 40.75, floored to 40 with 0.75 carried, so the next tick reaches 41.5
    // and moves to 41. Going up, -0.75 gives 39.25, which ceils to 40.
    const double wanted = std::clamp(current + carry_ + speed_, 0.0, static_cast<double>(maximum));
    const int target = static_cast<int>(speed_ < 0 ? std::ceil(wanted) : std::floor(wanted));
    carry_ = wanted - target;
    // At either end of the range, or while the carry is still below a whole point, there is
    // nothing to set; the carry is already stored.
    if (target == current) {
        return;
    }
    bar->setValue(target);
}

} // namespace brindo

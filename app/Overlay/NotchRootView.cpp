/*
 * Turns the model into what the panel shows: followModel() reads it under change tracking,
 * applyModel() writes the background's rectangle, radii and fill into animated values, and each of
 * those values repaints the view when it changes. background(), rowY() and listFrame() are static,
 * so they depend on the model alone. The mouse handlers turn a left press that travels far enough
 * into onDragBegan() and onDragEnded() calls on the model. The shared alive_ flag stops a tracking
 * callback from following the model again once the view is gone.
 */
#include "app/Overlay/NotchRootView.h"

#include "app/Overlay/PaletteEnvironment.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

NotchRootView::NotchRootView(NotchModel& model, ViewContext context, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , context_(context)
    , fill_(Palette::black().fill)
{
    // Each presented change repaints, so a write made inside the controller's animation redraws at
    // every step.
    for (auto* value : {&topRadius_, &bottomRadius_}) {
        value->onChange = [this] { update(); };
    }
    backgroundRect_.onChange = [this] { update(); };
    fill_.onChange = [this] { update(); };
    // Runs after the handlers are set, so the first values already repaint.
    followModel();
}

// A tracking callback still pending sees false here and does not subscribe again.
NotchRootView::~NotchRootView()
{
    *alive_ = false;
}

NotchRootView::Background NotchRootView::background(const NotchModel& model)
{
    const bool expanded = model.isExpanded.get();
    const std::optional<PanelRect>& input = model.inputRect.get();
    const PanelRect& compact = model.compactRect.get();
    const bool isPill = model.isPill.get();

    Background shape;
    double baseRadius = kNotchRadius;
    // Expanded wins over an open add field, and the add field wins over the plain row.
    if (expanded) {
        shape.rect = model.expandedRect.get();
        baseRadius = kExpandedRadius;
    } else if (input) {
        // One rectangle covers both the row and the field.
        shape.rect = input->united(compact);
        baseRadius = kInputRadius;
    } else {
        shape.rect = compact;
        if (model.flatBottom.get()) {
            baseRadius = 0;
        } else if (isPill) {
            baseRadius = kPillRadius;
        }
    }
    // A radius never exceeds half the shorter side, so small shapes stay whole.
    const double halfSide = std::min(shape.rect.w(), shape.rect.h()) * 0.5;
    // For example, a 12-point-high notch row gets min(6, 10) = 6, and a 32-point-high pill gets
    // min(16, 16) = 16.
    const double openRadius = std::min(halfSide, baseRadius);
    const double attachedRadius = isPill ? std::min(halfSide, kAttachedPillRadius) : 0;
    const bool opensUp = model.opensUp.get();
    // Opening up puts the form's radius on top, and the attached radius (0 unless pill) goes to
    // the bottom.
    shape.topRadius = opensUp ? openRadius : attachedRadius;
    shape.bottomRadius = opensUp ? attachedRadius : openRadius;
    return shape;
}

double NotchRootView::rowY(const NotchModel& model)
{
    if (model.isExpanded.get() && model.opensUp.get()) {
        return model.expandedRect.get().minY();
    }
    return model.compactRect.get().minY();
}

PanelRect NotchRootView::listFrame(const NotchModel& model)
{
    const PanelRect& expanded = model.expandedRect.get();
    const PanelRect& compact = model.compactRect.get();
    // For example, with the row top at 0, an expanded height of 300 and a compact height of 32,
    // the list spans y 32 to 300.
    return PanelRect(expanded.minX(), rowY(model) + compact.h(), expanded.w(), expanded.h() - compact.h());
}

QPainterPath NotchRootView::backgroundPath(const QRectF& rect, double topRadius, double bottomRadius)
{
    QPainterPath path;
    const double half = std::min(rect.width(), rect.height()) / 2;
    // max(0, half) keeps clamp's bounds ordered for a rectangle of negative size.
    const double top = std::clamp(topRadius, 0.0, std::max(0.0, half));
    const double bottom = std::clamp(bottomRadius, 0.0, std::max(0.0, half));
    // The path runs clockwise from the end of the top-left corner, and each arc sweeps -90 degrees
    // around its corner.
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    path.arcTo(QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(rect.left() + bottom, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(rect.left(), rect.top() + top);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

NotchRootView::Background NotchRootView::presentedBackground() const
{
    return {backgroundRect_.presented(), topRadius_.presented(), bottomRadius_.presented()};
}

void NotchRootView::followModel()
{
    // The first lambda reads and applies the model; the second runs on the first change of
    // anything read and tracks again.
    withObservationTracking([this] { applyModel(); },
        [alive = std::weak_ptr<bool>(alive_), this] {
            if (const auto live = alive.lock(); live && *live) {
                followModel();
            }
        });
}

void NotchRootView::applyModel()
{
    const Palette& palette = model_.palette.get();
    PaletteEnvironment::setPalette(this, palette);
    fill_.set(palette.fill);

    const Background shape = background(model_);
    backgroundRect_.set(shape.rect);
    topRadius_.set(shape.topRadius);
    bottomRadius_.set(shape.bottomRadius);

    const std::optional<TaskItem> current = model_.state.get().currentTask();
    // The timer runs only for a current task whose durationMinutes is set and non-zero.
    updateTimeline(current && current->durationMinutes);
    refreshRow();
}

void NotchRootView::updateTimeline(bool timed)
{
    if (!timed) {
        timeline_.reset();
        return;
    }
    // A running timer is kept, so model changes do not restart its period.
    if (!timeline_) {
        timeline_ = context_.queue.every(kTimelinePeriod, kTimelineTolerance, [this] { refreshRow(); });
    }
}

void NotchRootView::refreshRow()
{
}

void NotchRootView::paintEvent(QPaintEvent*)
{
    const PanelRect rect = backgroundRect_.presented();
    if (rect.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.presented());
    painter.drawPath(backgroundPath(
        QRectF(rect.minX(), rect.minY(), rect.w(), rect.h()), topRadius_.presented(), bottomRadius_.presented()));
}

void NotchRootView::mousePressEvent(QMouseEvent* event)
{
    // Presses reach the root only when no view under the pointer took them:
    // a row's own drag wins over moving the character.
    if (event->button() != Qt::LeftButton) {
        // Other buttons go on to the parent.
        event->ignore();
        return;
    }
    // Global coordinates stay valid while the controller moves the panel.
    pressGlobal_ = event->globalPosition();
    event->accept();
}

void NotchRootView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressGlobal_) {
        event->ignore();
        return;
    }
    // Global coordinates: the controller moves the panel under the pointer.
    const QPointF travel = event->globalPosition() - *pressGlobal_;
    // For example, a travel of (3, 3) is about 4.24 and starts the drag, while (2, 3) is about
    // 3.61 and does not.
    if (!isDragging_ && std::hypot(travel.x(), travel.y()) >= kMoveMinimumDistance) {
        isDragging_ = true;
        model_.onDragBegan();
    }
}

void NotchRootView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressGlobal_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressGlobal_.reset();
    // A press released without enough travel sends neither drag call.
    if (isDragging_) {
        isDragging_ = false;
        model_.onDragEnded();
    }
}

} // namespace brindo

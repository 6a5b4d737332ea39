#include "app/Overlay/Views/TimerRingView.h"

#include "app/Drawing/Palette.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Motion/ReduceMotion.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brindo {

namespace {
constexpr double kTopAngleDegrees = 90;
} // namespace

TimerRingView::TimerRingView(Clock& clock, MainQueue& queue, double lineWidth, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , queue_(queue)
    , lineWidth_(lineWidth)
{
    // Decoration behind the face: presses belong to the view under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TimerRingView::~TimerRingView()
{
    cancelRepaint();
}

void TimerRingView::setState(const TimerRingState& state)
{
    const bool reduceMotion = ReduceMotion::isOn();
    // The same state leaves a running drain alone; a still arc (motion was
    // reduced) starts draining again once motion is back.
    if (state_ == state && !reduceMotion && !stillFraction_) {
        return;
    }
    state_ = state;
    stillFraction_.reset();
    if (reduceMotion) {
        stillFraction_ = state.fractionLeft(clock_.now());
    }
    update();
    scheduleRepaint();
}

double TimerRingView::displayedFraction() const
{
    if (stillFraction_) {
        return *stillFraction_;
    }
    return state_ ? state_->fractionLeft(clock_.now()) : 0.0;
}

bool TimerRingView::isDraining() const
{
    return pendingRepaint_ && !pendingRepaint_->isCancelled() && !pendingRepaint_->hasRun();
}

double TimerRingView::repaintInterval(double totalSeconds, double radius, double devicePixelRatio)
{
    const double circumference = 2 * std::numbers::pi * radius * devicePixelRatio;
    if (!(circumference > 0) || !(totalSeconds > 0)) {
        return kMinimumRepaintInterval;
    }
    return std::max(kMinimumRepaintInterval, kRepaintStepDevicePixels * totalSeconds / circumference);
}

QRectF TimerRingView::circleRect() const
{
    // The stroke is centred on the circle, so inset by half of it to stay inside.
    const double side = std::max(0.0, std::min(width(), height()) - lineWidth_);
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void TimerRingView::paintEvent(QPaintEvent*)
{
    const QRectF circle = circleRect();
    if (circle.isEmpty()) {
        return;
    }
    const Palette palette = PaletteEnvironment::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    QPen pen(withOpacity(palette.ink, kTrackOpacity), lineWidth_, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(circle);

    const double fraction = displayedFraction();
    if (fraction <= 0) {
        return;
    }
    QPainterPath arc;
    arc.arcMoveTo(circle, kTopAngleDegrees);
    // Qt's angles grow anticlockwise, so a clockwise arc has a negative sweep.
    arc.arcTo(circle, kTopAngleDegrees, -360.0 * fraction);
    pen.setColor(withOpacity(palette.ink, kArcOpacity));
    painter.setPen(pen);
    painter.drawPath(arc);
}

void TimerRingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRepaint();
}

void TimerRingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleRepaint();
}

void TimerRingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancelRepaint();
}

void TimerRingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        // Another screen may have another pixel density, so another step.
        scheduleRepaint();
    }
}

void TimerRingView::scheduleRepaint()
{
    cancelRepaint();
    // Nothing ticks for a ring no one sees, a still arc or one already empty.
    if (!isVisible() || stillFraction_ || !state_ || !state_->isRunning() || !(state_->totalSeconds > 0)) {
        return;
    }
    const double secondsLeft = state_->secondsLeft(clock_.now());
    if (secondsLeft <= 0) {
        return;
    }
    const double radius = circleRect().width() / 2;
    double delay = repaintInterval(state_->totalSeconds, radius, devicePixelRatioF());
    // A timer whose end lies further off than its length shows a full arc
    // until the time left drops to the length; wait for that instead of
    // repainting a full circle.
    if (secondsLeft > state_->totalSeconds) {
        delay = std::max(delay, secondsLeft - state_->totalSeconds);
    }
    // Land the last repaint on the end, so the arc empties on time.
    delay = std::min(delay, secondsLeft);
    QPointer<TimerRingView> self(this);
    pendingRepaint_ = queue_.after(delay, [self] {
        if (self) {
            self->repaintTick();
        }
    });
}

void TimerRingView::cancelRepaint()
{
    if (pendingRepaint_) {
        pendingRepaint_->cancel();
        pendingRepaint_.reset();
    }
}

void TimerRingView::repaintTick()
{
    pendingRepaint_.reset();
    if (ReduceMotion::isOn()) {
        // Motion was reduced while draining: stop where the arc is now.
        stillFraction_ = displayedFraction();
        update();
        return;
    }
    update();
    scheduleRepaint();
}

} // namespace brindo

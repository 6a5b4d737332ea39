/*
 * Paints the character's face from fractions of one square side and runs its blink and brow-hop
 * loops. The static paint draws straight onto the painter when the state is opaque, or into an
 * offscreen layer that is then faded as one picture. The widget keeps its Fields and repaints only
 * the eye or brow band as its two Animated values move. Each loop step is queued through the
 * context's queue by waitThen under one pending handle. startLoop always stops the previous loop
 * first, and stopLoop settles both values back to zero.
 */
#include "app/Character/FaceView.h"

#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Text/TaskFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace brindo {

namespace {

// Everything below is in fractions of the side, from the square's top-left.
constexpr std::array<double, 2> kEyeCentresX = {0.26, 0.74};
constexpr double kEyeLineY = 0.48;
constexpr double kBrowHalfWidth = 0.11;
constexpr double kLineWidthShare = 0.08;
constexpr double kDotRadius = 0.13;
constexpr double kWideDotScale = 1.25;
constexpr double kEyeHalfWidth = 0.12;
constexpr double kHappyEyeY = 0.52;
constexpr double kHappyEyeControlY = 0.32;
constexpr double kClosedEyeY = 0.51;
constexpr double kMouthY = 0.80;
constexpr double kOpenMouthDiameter = 0.14;
// The two "z" sizes are fractions of the side; the second letter's shift moves it right and up,
// since negative y is up.
constexpr double kZFirstSize = 0.28;
constexpr double kZSecondSize = 0.36;
constexpr double kZSecondShiftX = 0.14;
constexpr double kZSecondShiftY = -0.16;
// The "z"s are laid out at this pixel size and scaled, so any fraction of a
// pixel works.
constexpr int kZReferencePixels = 100;
// Room around the square for what reaches past it (letters, a lifted brow).
constexpr double kLayerMargin = 0.3;

// The brows sit this many sides above the eye line.
double browRise(FaceState state)
{
    // With the eye line at 0.48, focused brows sit at 0.18 of the side and overtime ones at 0.10.
    switch (state) {
    case FaceState::focused:
        return 0.30;
    case FaceState::done:
        return 0.36;
    case FaceState::sleepy:
        return 0.22;
    case FaceState::overtime:
        return 0.38;
    }
    // Reached only for a value outside the enumerators; it matches focused.
    return 0.30;
}

void paintSleepyZs(QPainter& painter, const QRectF& box, const QColor& ink)
{
    // The letter is laid out once at the reference size and scaled for each face, so a 12 px face
    // needs no 3.36 px font.
    QFont font = TaskFont::font();
    font.setPixelSize(kZReferencePixels);
    const QFontMetricsF metrics(font);
    const QString z = QStringLiteral("z");
    const double advance = metrics.horizontalAdvance(z);
    const double height = metrics.height();
    const double s = box.width();
    // At side 12 the first letter is drawn at 0.0336 of its 100 px layout and the second at
    // 0.0432.
    const double first = kZFirstSize * s / kZReferencePixels;
    const double second = kZSecondSize * s / kZReferencePixels;
    // The pair is as large as its larger letter and sits in the top-trailing
    // corner; the letters share their bottom-leading corner, and the second's
    // shift moves only its drawing.
    const QRectF pair(box.right() - advance * second, box.top(), advance * second, height * second);
    QPainterPath letter;
    // The baseline is put at the ascent, so the path's origin is the letter's top-left.
    letter.addText(QPointF(0, metrics.ascent()), font, z);
    const auto placed = [&](double left, double top, double scale) {
        QTransform transform;
        transform.translate(left, top);
        transform.scale(scale, scale);
        return transform.map(letter);
    };
    // The first letter's bottom meets the pair's bottom and its left edge the pair's left edge.
    painter.fillPath(placed(pair.left(), pair.bottom() - height * first, first), ink);
    painter.fillPath(placed(pair.left() + kZSecondShiftX * s, pair.top() + kZSecondShiftY * s, second), ink);
}

} // namespace

FaceView::FaceView(const ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
{
    // The face only shows; presses belong to whatever holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A blink or a hop repaints only what it moves.
    eyesClosed_.onChange = [this] { updatePart(eyesRect(faceBox())); };
    browsLifted_.onChange = [this] { updatePart(browsRect(faceBox())); };
    // The name starts from the default state, sleepy, until setFields gives another.
    setAccessibleName(accessibilityLabel(fields_.state));
}

FaceView::~FaceView()
{
    // The queued loop step is cancelled with the view; waitThen's QPointer also covers a step that
    // still fires.
    if (pending_) {
        pending_->cancel();
    }
}

void FaceView::setFields(const Fields& fields)
{
    // Equal fields change nothing: no repaint, and a running loop is not restarted.
    if (fields == fields_) {
        return;
    }
    const Fields before = fields_;
    fields_ = fields;
    // Only a size change alters sizeHint, so only then is the layout told.
    if (fields.size != before.size) {
        updateGeometry();
    }
    if (fields.state != before.state) {
        setAccessibleName(accessibilityLabel(fields.state));
        update();
        // A new expression starts its own loop; a new hopUntil alone does not.
        if (isVisible()) {
            startLoop();
        }
    }
}

void FaceView::setRandomSource(std::function<double(double low, double high)> source)
{
    random_ = std::move(source);
}

bool FaceView::isLoopRunning() const
{
    // A handle that was cancelled or whose step has already run counts as no loop.
    return pending_ && !pending_->isCancelled() && !pending_->hasRun();
}

double FaceView::lineWidth(double size)
{
    // At least one point wide: a 12 px face would get 0.96 from the 8% share, so it gets 1.
    return std::max(kLineWidthShare * size, kMinimumLineWidth);
}

double FaceView::eyeDotDiameter(FaceState state, double size)
{
    switch (state) {
    case FaceState::focused:
        return 2 * kDotRadius * size;
    case FaceState::overtime:
        // At side 12 a focused dot is 3.12 across and an overtime dot 3.9.
        return 2 * kDotRadius * kWideDotScale * size;
    case FaceState::done:
    case FaceState::sleepy:
        return 0;
    }
    return 0;
}

double FaceView::browY(FaceState state, double size)
{
    // Measured down from the square's top: a focused face at side 12 has its brows at (0.48 -
    // 0.30) × 12 = 2.16.
    return (kEyeLineY - browRise(state)) * size;
}

double FaceView::opacity(FaceState state)
{
    return state == FaceState::sleepy ? kSleepyOpacity : 1.0;
}

QString FaceView::accessibilityLabel(FaceState state)
{
    switch (state) {
    case FaceState::focused:
        return QStringLiteral("brindo, focused");
    case FaceState::done:
        return QStringLiteral("brindo, happy");
    case FaceState::sleepy:
        return QStringLiteral("brindo, sleepy");
    case FaceState::overtime:
        return QStringLiteral("brindo, surprised: time's up");
    }
    return {};
}

void FaceView::paint(QPainter& painter, const QRectF& box, FaceState state, const QColor& ink, double eyesClosed,
    double browsLifted)
{
    const double s = box.width();
    // A zero, negative or NaN side draws nothing; the negated comparison is what catches NaN.
    if (!(s > 0)) {
        return;
    }
    // Opaque states draw straight onto the painter, with no layer.
    if (opacity(state) >= 1) {
        paintOpaque(painter, box, state, ink, eyesClosed, browsLifted);
        return;
    }
    // A faded face fades as one picture: where a letter crosses a brow it is
    // not painted twice. The layer leaves room for the letters' overhang.
    const QRectF area = box.adjusted(-kLayerMargin * s, -kLayerMargin * s, kLayerMargin * s, kLayerMargin * s);
    // The layer is sized in device pixels so it stays sharp on scaled screens; with no device the
    // ratio is 1.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // One extra pixel each way covers what toSize rounds off.
    QImage layer((area.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        // The box is moved so the area's top-left is the layer's origin; the layer's painter ends
        // before the image is drawn.
        paintOpaque(layerPainter, box.translated(-area.topLeft()), state, ink, eyesClosed, browsLifted);
    }
    painter.save();
    // Multiplies onto the caller's opacity rather than replacing it.
    painter.setOpacity(painter.opacity() * opacity(state));
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

void FaceView::paintOpaque(QPainter& painter, const QRectF& box, FaceState state, const QColor& ink,
    double eyesClosed, double browsLifted)
{
    const double s = box.width();
    // Maps fractions of the side to a point: on a 12 px box at the origin, at(0.5, 0.8) is (6,
    // 9.6).
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, lineWidth(s), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // In sides: browY is divided back out of points, and a full hop subtracts 0.08, lifting the
    // brows.
    const double browTop = browY(state, s) / s - kHopLift * browsLifted;
    for (const double cx : kEyeCentresX) {
        painter.drawLine(at(cx - kBrowHalfWidth, browTop), at(cx + kBrowHalfWidth, browTop));
    }

    // A blink squashes the eyes towards the eye line.
    painter.save();
    const double eyeLine = at(0, kEyeLineY).y();
    painter.translate(0, eyeLine);
    // Scales about the eye line so the eyes keep their centre: fully closed they are 15% tall,
    // half closed 57.5%.
    painter.scale(1, 1 - (1 - kBlinkEyeScale) * std::clamp(eyesClosed, 0.0, 1.0));
    painter.translate(0, -eyeLine);
    for (const double cx : kEyeCentresX) {
        switch (state) {
        case FaceState::focused:
        case FaceState::overtime: {
            const double radius = eyeDotDiameter(state, s) / 2;
            // Dots are filled, not stroked; the restore below brings back the pen and the empty
            // brush, so the overtime mouth is stroked rather than filled.
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(at(cx, kEyeLineY), radius, radius);
            break;
        }
        case FaceState::done: {
            QPainterPath arc(at(cx - kEyeHalfWidth, kHappyEyeY));
            // The control point lies above the ends, so the arc bows upward, peaking at 0.42,
            // halfway to the control.
            arc.quadTo(at(cx, kHappyEyeControlY), at(cx + kEyeHalfWidth, kHappyEyeY));
            painter.drawPath(arc);
            break;
        }
        case FaceState::sleepy:
            painter.drawLine(at(cx - kEyeHalfWidth, kClosedEyeY), at(cx + kEyeHalfWidth, kClosedEyeY));
            break;
        }
    }
    painter.restore();

    switch (state) {
    case FaceState::focused:
        painter.drawLine(at(0.40, kMouthY), at(0.60, kMouthY));
        break;
    case FaceState::done: {
        QPainterPath smile(at(0.32, 0.74));
        // The control point lies below the ends, so the curve sags, its lowest point at 0.86.
        smile.quadTo(at(0.5, 0.98), at(0.68, 0.74));
        painter.drawPath(smile);
        break;
    }
    case FaceState::sleepy:
        painter.drawLine(at(0.45, kMouthY), at(0.55, kMouthY));
        break;
    case FaceState::overtime: {
        // A small open "o": the circle of a 0.14 frame, stroked on its line.
        const double radius = kOpenMouthDiameter * s / 2;
        painter.drawEllipse(at(0.5, kMouthY), radius, radius);
        break;
    }
    }

    if (state == FaceState::sleepy) {
        // The letters come last, inside the outer save, with the same pen state restored
        // afterwards.
        paintSleepyZs(painter, box, ink);
    }
    painter.restore();
}

QRectF FaceView::eyesRect(const QRectF& box)
{
    const double s = box.width();
    // The widest eyes (overtime dots) and their line, with a blink's squash
    // staying inside.
    const double reach = kDotRadius * kWideDotScale + kLineWidthShare;
    // reach is 0.13 × 1.25 + 0.08 = 0.2425 of the side, so at side 12 the band runs from 2.85 to
    // 8.67, full width; a blink only shrinks the eyes inside it.
    return QRectF(box.left(), box.top() + (kEyeLineY - reach) * s, s, 2 * reach * s);
}

QRectF FaceView::browsRect(const QRectF& box)
{
    const double s = box.width();
    // The band covers every state, so one rect serves whatever the state is: brows run from 0.10
    // (overtime) to 0.26 (sleepy), giving -0.06 to 0.34, partly above the square.
    double highest = 1;
    double lowest = 0;
    for (const FaceState state : {FaceState::focused, FaceState::done, FaceState::sleepy, FaceState::overtime}) {
        highest = std::min(highest, browY(state, 1));
        lowest = std::max(lowest, browY(state, 1));
    }
    const double top = highest - kHopLift - kLineWidthShare;
    const double bottom = lowest + kLineWidthShare;
    return QRectF(box.left(), box.top() + top * s, s, (bottom - top) * s);
}

QRectF FaceView::faceBox() const
{
    const double s = fields_.size;
    const QPointF centre = QRectF(rect()).center();
    // Centred whatever the widget's size, so extra room is shared equally on each side.
    return QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s);
}

void FaceView::updatePart(const QRectF& part)
{
    // A pixel more all round for the strokes' antialiasing.
    update(part.toAlignedRect().adjusted(-1, -1, 1, 1));
}

QSize FaceView::sizeHint() const
{
    // Rounded up so a fractional side such as 12.5 still fits, in 13 px.
    const int side = static_cast<int>(std::ceil(fields_.size));
    return {side, side};
}

void FaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Draws the animated values as presented now, mid-animation included.
    paint(painter, faceBox(), fields_.state, PaletteEnvironment::palette(this).ink, eyesClosed_.presented(),
        browsLifted_.presented());
}

void FaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing starts the loop for the current state, and hiding stops it, so an unseen face queues
    // no steps.
    startLoop();
}

void FaceView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopLoop();
}

void FaceView::startLoop()
{
    // Stopping first leaves at most one pending step, and a new state starts from open eyes and
    // lowered brows.
    stopLoop();
    // With reduced motion no loop runs; the stop above has already settled the face.
    if (ReduceMotion::isOn()) {
        return;
    }
    switch (fields_.state) {
    case FaceState::focused:
        blinkWait();
        break;
    case FaceState::overtime:
        // hopUntil is captured here, so a later setFields that changes only hopUntil leaves the
        // running loop on the old moment.
        loopHopUntil_ = fields_.hopUntil;
        hopWait();
        break;
    case FaceState::done:
    case FaceState::sleepy:
        break;
    }
}

void FaceView::stopLoop()
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    // Whatever was cut short, the eyes open and the brows come down.
    if (eyesClosed_.target() > 0) {
        // Only what is away from rest is animated, so stopping an idle face starts no animation.
        withAnimation(Animation::easeInOut(kBlinkEdgeDuration), [this] { eyesClosed_.set(0); });
    }
    if (browsLifted_.target() > 0) {
        withAnimation(Animation::easeIn(kHopEdgeDuration), [this] { browsLifted_.set(0); });
    }
}

double FaceView::randomWait(double low, double high) const
{
    // A pinned source wins; otherwise a uniform draw, where 0.5 gives 5.5 s between 4 and 7.
    if (random_) {
        return random_(low, high);
    }
    return low + QRandomGenerator::global()->generateDouble() * (high - low);
}

void FaceView::waitThen(double seconds, void (FaceView::*step)())
{
    // The step holds a QPointer, so nothing runs if the view is gone when the queue fires;
    // pending_ is overwritten with each new step.
    QPointer<FaceView> self(this);
    pending_ = context_.queue.after(seconds, [self, step] {
        if (self) {
            (self.data()->*step)();
        }
    });
}

void FaceView::blinkWait()
{
    // A blink cycle: wait 4 to 7 s, close, queue the open kBlinkHold after the close began, then
    // wait again.
    waitThen(randomWait(kBlinkMinimumWait, kBlinkMaximumWait), &FaceView::blinkClose);
}

void FaceView::blinkClose()
{
    withAnimation(Animation::easeInOut(kBlinkEdgeDuration), [this] { eyesClosed_.set(1); });
    waitThen(kBlinkHold, &FaceView::blinkOpen);
}

void FaceView::blinkOpen()
{
    withAnimation(Animation::easeInOut(kBlinkEdgeDuration), [this] { eyesClosed_.set(0); });
    blinkWait();
}

void FaceView::hopWait()
{
    waitThen(randomWait(kHopMinimumWait, kHopMaximumWait), &FaceView::hopCheck);
}

void FaceView::hopCheck()
{
    // Once the moment has passed the loop ends for good, until it is started
    // anew by a state change or the face showing again.
    if (!loopHopUntil_ || !(context_.clock.now() < *loopHopUntil_)) {
        // Resetting the handle instead of queuing a step is what ends the loop; isLoopRunning then
        // reads false.
        pending_.reset();
        return;
    }
    // Each burst is two hops; hopUp counts down before it lifts.
    hopsLeft_ = kHopsPerBurst;
    hopUp();
}

void FaceView::hopUp()
{
    --hopsLeft_;
    withAnimation(Animation::easeOut(kHopEdgeDuration), [this] { browsLifted_.set(1); });
    waitThen(kHopHold, &FaceView::hopDown);
}

void FaceView::hopDown()
{
    withAnimation(Animation::easeIn(kHopEdgeDuration), [this] { browsLifted_.set(0); });
    // With two hops: up (1 left), down, up (0 left), down, then back to a random 6 to 10 s wait
    // before the next check.
    waitThen(kHopHold, hopsLeft_ > 0 ? &FaceView::hopUp : &FaceView::hopWait);
}

} // namespace brindo

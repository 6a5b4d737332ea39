/*
 * Draws the day's progress as a faint full-circle track and, when anything is done, a clockwise
 * arc from the top whose length follows an animated share and whose colour blends from ink toward
 * the done colour by an animated mix. setFields stores the counts and aims the two Animated values
 * at the new share and mix, easing them itself only when the all-done state flips on screen. Every
 * step of either value repaints through onChange. paintEvent reads the presented values rather
 * than the fields, so frames in the middle of an animation show the in-between arc.
 */
#include "app/Overlay/Views/ProgressRing.h"

#include "app/Drawing/Palette.h"
#include "app/Drawing/PaletteEnvironment.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brindo {

namespace {

constexpr double kTopAngleDegrees = 90;

// Blends each RGBA channel linearly: amount 0 gives `from`, 1 gives `to`; a red of 0.2 going to
// 0.8 at amount 0.25 gives 0.35.
QColor mix(const QColor& from, const QColor& to, double amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto lerp = [amount](float x, float y) { return x + (y - x) * static_cast<float>(amount); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

} // namespace

ProgressRing::ProgressRing(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each animation step of either value schedules a repaint.
    share_.onChange = [this] { update(); };
    doneMix_.onChange = [this] { update(); };
    // Starts with the "0 of 0 done" label before any fields arrive.
    setAccessibleName(accessibilityLabel(0, 0));
}

void ProgressRing::setFields(const Fields& fields)
{
    // Equal fields return here, so no animation restarts and the label is not set again.
    if (fields == fields_) {
        return;
    }
    // True only when the all-done state changes, as in 4 of 5 going to 5 of 5, or 5 of 5 going to
    // 5 of 6.
    const bool flips = isAllDone(fields.done, fields.total) != isAllDone(fields_.done, fields_.total);
    fields_ = fields;
    const bool onScreen = isVisible();
    // Runs after fields_ is replaced, so both values aim at the new counts; whether the widget is
    // visible is passed on to each set.
    const auto apply = [this, onScreen] {
        share_.set(share(fields_.done, fields_.total), onScreen);
        doneMix_.set(isAllDone(fields_.done, fields_.total) ? 1.0 : 0.0, onScreen);
    };
    // Only a visible flip gets the fixed ease-in-out; any other change runs inside whatever
    // animation the caller has open.
    if (onScreen && flips) {
        withAnimation(Animation::easeInOut(kAllDoneFlipDuration), apply);
    } else {
        apply();
    }
    setAccessibleName(accessibilityLabel(fields.done, fields.total));
    update();
}

double ProgressRing::share(qint64 done, qint64 total)
{
    // An empty day gives 0 instead of dividing by zero; 3 of 4 gives 0.75.
    return total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
}

bool ProgressRing::isAllDone(qint64 done, qint64 total)
{
    // A zero total is never all done, so an empty day keeps the arc in ink.
    return total > 0 && done == total;
}

QString ProgressRing::accessibilityLabel(qint64 done, qint64 total)
{
    return QStringLiteral("%1 of %2 done").arg(done).arg(total);
}

QRect ProgressRing::frameFor(const QRectF& ring)
{
    return ring.toAlignedRect().adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
}

QSize ProgressRing::sizeHint() const
{
    return frameFor(QRectF(0, 0, kSide, kSide)).size();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    // The stroke runs along the 28-point circle; its outer half lies in the
    // widget's overhang.
    const double side = std::min(kSide, std::min(width(), height()) - kLineWidth);
    if (side <= 0) {
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre.x() - side / 2, centre.y() - side / 2, side, side);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(palette.ink, kTrackOpacity), kLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);

    // Clamped to 0...1 before drawing; a share of zero draws the track alone.
    const double filled = std::clamp(share_.presented(), 0.0, 1.0);
    if (filled <= 0) {
        return;
    }
    QPainterPath arc;
    arc.arcMoveTo(circle, kTopAngleDegrees);
    // Qt's angles grow anticlockwise; the arc grows clockwise from the top.
    arc.arcTo(circle, kTopAngleDegrees, -360.0 * filled);
    // The mix is clamped too, so the blend never goes past either colour.
    painter.setPen(QPen(mix(palette.ink, palette.done, std::clamp(doneMix_.presented(), 0.0, 1.0)), kLineWidth,
        Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
}

} // namespace brindo

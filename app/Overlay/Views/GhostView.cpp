/*
 * Draws the character's row and keeps its child face and timer ring in place. setFields stores the
 * new fields and sends each animated value toward its target, moving it only when the widget is
 * visible. Each presented change lays out the children again and repaints. A new content brings in
 * a new title; inside an animated transaction the old one fades out in leaving_ until paintEvent
 * drops it. The static helpers compute widths, corners and layout from fields alone, and
 * layoutChildren and paintEvent pass them presentedFields so mid-animation values are drawn.
 */
#include "app/Overlay/Views/GhostView.h"

#include "app/Character/FaceView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Overlay/Views/TimerRingView.h"
#include "app/Overlay/Model/TitleTruncator.h"
#include "core/Model/TitleParser.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Text/TaskFont.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// The face widget is larger than the face, so the sleepy "z"s and a hop are
// not cut off at its edge.
constexpr int kFaceWidgetSide = 24;

bool changeIsAnimated()
{
    // A change moves only when a transaction is open and carries an animation; with no
    // transaction, or one without an animation, it jumps.
    const Transaction* transaction = Transaction::current();
    return transaction != nullptr && transaction->animation().has_value();
}

} // namespace

GhostView::GhostView(const ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , ring_(new TimerRingView(context.clock, context.queue, kRingLineWidth, this))
{
    // The ring is made first so the face draws over it.
    face_ = new FaceView(context, this);
    ring_->hide();
    const Corners corners = backgroundCorners(fields_.opensUp, fields_.isPill, fields_.flatBottom);
    // Jumped, not set, so a new row starts at its corners without animating toward them.
    topRadius_.jump(corners.top);
    bottomRadius_.jump(corners.bottom);
    current_ = makeLabel(1, 0);
    current_.text = labelText(fields_, context_.measurer);
    current_.muted = usesMutedText(fields_.content.kind());
    // Any presented change of these values moves the children and repaints; the label animations
    // only repaint (see makeLabel).
    for (auto* value : {&textShift_, &faceShift_, &textOpacity_, &faceLift_, &topRadius_, &bottomRadius_,
             &timeLeftOpacity_}) {
        value->onChange = [this] { presentedChanged(); };
    }
    geometry_.onChange = [this] { presentedChanged(); };
    face_->setFields({fields_.faceState, kFaceSize, fields_.overtimeHopUntil});
    setAccessibleName(fields_.content.displayText());
}

GhostView::~GhostView() = default;

void GhostView::finishLayoutMotion()
{
    geometry_.finish();
    textShift_.finish();
    faceShift_.finish();
    topRadius_.finish();
    bottomRadius_.finish();
}

void GhostView::setFields(const Fields& fields)
{
    if (fields == fields_) {
        // The periodic refresh brings equal fields; a still ring (motion
        // reduced) still has to follow the time.
        if (fields.timerRing) {
            ring_->setState(*fields.timerRing);
        }
        return;
    }
    const Fields before = fields_;
    fields_ = fields;
    // A row not on screen has nothing to move from: it takes the new values
    // at once, whatever animation is in effect.
    const bool onScreen = isVisible();
    const auto present = [onScreen](auto& value, const auto& target) { value.set(target, onScreen); };

    // Only a new content replaces the label. Otherwise the text is just refitted, since the width
    // it is fitted to depends on showsLongText and timeLeft.
    if (fields.content != before.content) {
        replaceLabel(onScreen);
    } else {
        current_.text = labelText(fields, context_.measurer);
    }
    present(*current_.strike, fields.isStruck ? 1.0 : 0.0);
    present(geometry_, fields.geometry);
    present(textShift_, fields.textShift);
    present(faceShift_, fields.faceShift);
    present(textOpacity_, fields.hidesText ? 0.0 : 1.0);
    present(faceLift_, fields.faceHop ? kFaceHopLift : 0.0);
    const Corners corners = backgroundCorners(fields.opensUp, fields.isPill, fields.flatBottom);
    present(topRadius_, corners.top);
    present(bottomRadius_, corners.bottom);
    // The last time-left text is kept after the field clears, so it is still drawn while its
    // opacity fades to zero.
    if (fields.timeLeft) {
        timeLeftText_ = *fields.timeLeft;
    }
    present(timeLeftOpacity_, fields.timeLeft ? 1.0 : 0.0);

    face_->setFields({fields.faceState, kFaceSize, fields.overtimeHopUntil});
    if (fields.timerRing) {
        ring_->setState(*fields.timerRing);
        ring_->show();
    } else {
        ring_->hide();
    }

    // The spoken name is the fitted title, then the face's label, then the time left if there is
    // one, joined by commas.
    QStringList spoken{labelText(fields, context_.measurer), FaceView::accessibilityLabel(fields.faceState)};
    if (fields.timeLeft) {
        spoken << *fields.timeLeft;
    }
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    // Geometry is updated only when the frame size changes, so equal-sized refreshes do not make
    // the parent layout recompute.
    if (fittingSize(fields) != fittingSize(before)) {
        updateGeometry();
    }
    layoutChildren();
    update();
}

void GhostView::setOuterShape(const std::optional<QPainterPath>& shape)
{
    if (shape == outerShape_) {
        return;
    }
    outerShape_ = shape;
    update();
}

GhostView::ShownLabel GhostView::makeLabel(double appearance, double strike)
{
    ShownLabel label;
    // Held by unique_ptr so each animation keeps its address when the label is moved into leaving_
    // or replaced. The callbacks capture only the view and repaint.
    label.appearance = std::make_unique<Animated<double>>(appearance);
    label.strike = std::make_unique<Animated<double>>(strike);
    label.appearance->onChange = [this] { update(); };
    label.strike->onChange = [this] { update(); };
    return label;
}

void GhostView::replaceLabel(bool onScreen)
{
    // The incoming title starts invisible but already at its final strike, so no strike grows over
    // it as it appears.
    ShownLabel incoming = makeLabel(0, fields_.isStruck ? 1 : 0);
    incoming.text = labelText(fields_, context_.measurer);
    incoming.muted = usesMutedText(fields_.content.kind());
    if (onScreen && changeIsAnimated()) {
        // The old title fades where it stands; the new one fades in and,
        // motion allowing, rises from below.
        incoming.slidesIn = !ReduceMotion::isOn();
        // The old title's fade targets 0, and it stays in leaving_ until paintEvent finds it
        // stopped there.
        current_.appearance->set(0);
        leaving_.push_back(std::move(current_));
    } else {
        // Without an animated change nothing fades, so any titles still fading out are dropped at
        // once.
        leaving_.clear();
    }
    current_ = std::move(incoming);
    if (onScreen) {
        current_.appearance->set(1);
    } else {
        current_.appearance->jump(1);
    }
}

double GhostView::presentedStrike() const
{
    return current_.strike->presented();
}

const QFont& GhostView::taskFont()
{
    return TaskFont::font();
}

double GhostView::textWingWidth(const GhostContent& content, const TextMeasurer& measurer)
{
    // Example: a fitted title measuring 100.4 rounds up to 101, plus 20 padding gives 121;
    // anything past 150 is capped.
    const QString fitted = TitleTruncator::fit(content.displayText(), kLabelWidth, taskFont(), measurer);
    const double width = std::ceil(measurer.width(fitted, taskFont())) + kTextWingPadding;
    return std::min(width, kMaximumTextWingWidth);
}

double GhostView::timeLeftReserve(int minutes, const TextMeasurer& measurer)
{
    // Reserves the wider of two formatted readings, the task's full length and zero seconds,
    // rounded up, plus 48 for offset, gap and padding.
    const double full = measurer.width(TitleParser::formatSecondsLeft(qint64(minutes) * 60), taskFont());
    const double up = measurer.width(TitleParser::formatSecondsLeft(0), taskFont());
    return std::ceil(std::max(full, up)) + kTimeLeftReserveExtra;
}

GhostView::Corners GhostView::backgroundCorners(bool opensUp, bool isPill, bool flatBottom)
{
    // Example: a notch row opening down gets top 0 and bottom 10, and a pill gets 16 and 16.
    // Opening up swaps them, and flatBottom zeroes the open edge.
    const double attached = isPill ? kPillRadius : 0;
    const double open = flatBottom ? 0 : (isPill ? kPillRadius : kNotchOpenEdgeRadius);
    return opensUp ? Corners{open, attached} : Corners{attached, open};
}

double GhostView::labelWidth(const Fields& fields)
{
    if (!fields.showsLongText) {
        return kLabelWidth;
    }
    // Compact rows fit to 129; long text fits to 279, or 199 when the time-left label shares the
    // width.
    return fields.timeLeft ? kLongLabelWidthBesideTimeLeft : kLongLabelWidth;
}

QString GhostView::labelText(const Fields& fields, const TextMeasurer& measurer)
{
    return TitleTruncator::fit(fields.content.displayText(), labelWidth(fields), taskFont(), measurer);
}

bool GhostView::usesMutedText(GhostContent::Kind kind)
{
    return kind == GhostContent::Kind::empty || kind == GhostContent::Kind::greeting;
}

QSizeF GhostView::fittingSize(const Fields& fields)
{
    const NotchGeometry& g = fields.geometry;
    return {g.notchWidth + g.leadingWingWidth + g.trailingWingWidth, g.height};
}

GhostView::Layout GhostView::layout(const Fields& fields, const QRectF& bounds, const TextMeasurer& measurer)
{
    const NotchGeometry& g = fields.geometry;
    const QSizeF size = fittingSize(fields);
    Layout out;
    // The frame is centred in bounds, so bounds larger than the frame (see hostRect) leave room
    // for the title and face to move past it.
    out.frame = QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
        size.width(), size.height());
    const double middle = out.frame.center().y();
    const double textHeight = TextLine::height(measurer, taskFont());

    const double labelWidth = measurer.width(labelText(fields, measurer), taskFont());
    // The label starts 10 past the frame's left edge and moves left by textShift; its width is the
    // fitted text's measured width.
    out.label = QRectF(out.frame.left() + kTextLeadingPadding - fields.textShift, middle - textHeight / 2, labelWidth,
        textHeight);

    out.faceCentre = QPointF(
        out.frame.left() + g.leadingWingWidth + g.notchWidth + g.trailingWingWidth / 2 + fields.faceShift, middle);
    out.ring = QRectF(out.faceCentre.x() - kRingSide / 2, middle - kRingSide / 2, kRingSide, kRingSide);
    if (fields.timeLeft) {
        const double width = measurer.width(*fields.timeLeft, taskFont());
        // The label's right edge is 24 left of the face's right edge, which is 18 left of the face
        // centre, and it extends leftward by its width.
        const double right = out.faceCentre.x() + kFaceSize / 2 - kTimeLeftOffset;
        out.timeLeft = QRectF(right - width, middle - textHeight / 2, width, textHeight);
    }
    return out;
}

QRect GhostView::hostRect(const QRectF& row, const QRectF& reach)
{
    const QPointF centre = row.center();
    // Each half-extent takes the farthest reach from the row's centre, so the result stays
    // centred. Example: a row from 0 to 300 with reach from 100 to 400 gives half width 250,
    // spanning -100 to 400.
    const double halfWidth = std::max({row.width() / 2, centre.x() - reach.left(), reach.right() - centre.x()});
    const double halfHeight = std::max({row.height() / 2, centre.y() - reach.top(), reach.bottom() - centre.y()});
    return QRectF(centre.x() - halfWidth, centre.y() - halfHeight, 2 * halfWidth, 2 * halfHeight)
        .toAlignedRect();
}

QSize GhostView::sizeHint() const
{
    return fittingSize(fields_).toSize().expandedTo(QSize(0, 0));
}

GhostView::Fields GhostView::presentedFields() const
{
    Fields presented = fields_;
    presented.geometry = geometry_.presented();
    presented.textShift = textShift_.presented();
    presented.faceShift = faceShift_.presented();
    // timeLeft comes from the kept text, so the label keeps its place while it fades after the
    // field has cleared.
    presented.timeLeft = timeLeftText_.isEmpty() ? std::nullopt : std::optional<QString>(timeLeftText_);
    return presented;
}

void GhostView::presentedChanged()
{
    layoutChildren();
    update();
}

void GhostView::layoutChildren()
{
    const Layout at = layout(presentedFields(), QRectF(rect()), context_.measurer);
    const auto square = [](QPointF centre, int side) {
        return QRect(static_cast<int>(std::lround(centre.x() - side / 2.0)),
            static_cast<int>(std::lround(centre.y() - side / 2.0)), side, side);
    };
    // The face widget is 24 square around the face centre, raised by the presented hop lift and
    // rounded to whole pixels.
    face_->setGeometry(square(at.faceCentre - QPointF(0, faceLift_.presented()), kFaceWidgetSide));
    ring_->setGeometry(square(at.ring.center(), static_cast<int>(kRingSide)));
}

void GhostView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void GhostView::paintLabel(
    QPainter& painter, const ShownLabel& label, const QRectF& at, double opacity, bool incoming) const
{
    const double appearance = label.appearance->presented();
    if (appearance <= 0 || opacity <= 0) {
        return;
    }
    const Palette palette = PaletteEnvironment::palette(this);
    // An incoming sliding title starts one line height below its box and rises as its appearance
    // reaches 1.
    const double rise = incoming && label.slidesIn ? (1 - appearance) * at.height() : 0;
    const double width = context_.measurer.width(label.text, taskFont());
    const QRectF box(at.left(), at.top() + rise, width, at.height());
    painter.save();
    // The row's text opacity and the title's own appearance multiply, so hiding the text also
    // hides titles still fading.
    painter.setOpacity(opacity * appearance);
    painter.setPen(label.muted ? palette.muted : palette.ink);
    painter.drawText(QPointF(box.left(), TextLine::centredBaseline(taskFont(), box)), label.text);
    const double strike = label.strike->presented();
    if (strike > 0) {
        painter.fillRect(QRectF(box.left(), box.center().y() - kStrikeHeight / 2, width * strike, kStrikeHeight),
            palette.ink);
    }
    painter.restore();
}

void GhostView::paintEvent(QPaintEvent* event)
{
    // Titles that have faded out are dropped here, outside their own callbacks.
    std::erase_if(leaving_, [](const ShownLabel& label) {
        return !label.appearance->isAnimating() && label.appearance->presented() <= 0;
    });
    const Palette palette = PaletteEnvironment::palette(this);
    const Layout at = layout(presentedFields(), QRectF(rect()), context_.measurer);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The corner radii are presented values, so the shape eases while they animate; the panel
    // shape then clips it.
    QPainterPath background = ContinuousShape::roundedRect(at.frame, topRadius_.presented(), bottomRadius_.presented());
    if (outerShape_) {
        background = background.intersected(*outerShape_);
    }
    painter.fillPath(background, palette.fill);

    // The face and the ring repaint only their own rectangles; under them
    // the row draws its background and nothing else.
    const QRectF dirty = QRectF(event->rect());
    painter.setFont(taskFont());
    const double textOpacity = textOpacity_.presented();
    // A title rising into place may stand a line below its box, and one
    // fading out may be wider than the one coming in.
    double labelWidth = at.label.width();
    for (const ShownLabel& label : leaving_) {
        labelWidth = std::max(labelWidth, context_.measurer.width(label.text, taskFont()));
    }
    // Covers the label's box plus one more line below it for a rising title, with 2 points of
    // margin. It is tested against the dirty rectangle so text is skipped when only the face or
    // ring repaints.
    const QRectF labelReach(
        at.label.left() - 2, at.label.top() - 2, labelWidth + 4, 2 * at.label.height() + 4);
    if (labelReach.intersects(dirty)) {
        for (const ShownLabel& label : leaving_) {
            paintLabel(painter, label, at.label, textOpacity, false);
        }
        paintLabel(painter, current_, at.label, textOpacity, true);
    }

    const double timeLeftOpacity = timeLeftOpacity_.presented();
    // Drawn only while its opacity is above zero, its rectangle is non-empty and it meets the
    // dirty region.
    if (timeLeftOpacity > 0 && !at.timeLeft.isEmpty() && at.timeLeft.adjusted(-2, -2, 2, 2).intersects(dirty)) {
        painter.setOpacity(timeLeftOpacity);
        painter.setPen(palette.muted);
        painter.drawText(QPointF(at.timeLeft.left(), TextLine::centredBaseline(taskFont(), at.timeLeft)), timeLeftText_);
    }
}

} // namespace brindo

/*
 * Draws one tour card control as a cross, a plain text link or a filled capsule, fading it through
 * an animated opacity whose every step repaints. setOpacity and takesClick both read the opacity's
 * target rather than its drawn value, so a control stops or starts taking presses the moment a
 * fade begins. fittingSize gives the size each kind needs for its text and font.
 */
#include "app/Tour/CardControl.h"

#include "app/Drawing/Palette.h"
#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Tour/CardStyle.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <cmath>

namespace brindo {

namespace {

// Below this a fading control is as good as gone.
constexpr double kClickableOpacity = 0.5;
// A hovered link or cross darkens towards the ink by this much.
constexpr double kHoverBlend = 0.6;
constexpr double kCloseStroke = 1.6;

// Moves each colour channel the fraction t of the way from one colour to the other, keeping the
// first colour's alpha: with t 0.6, a channel of 0.5 heading for 0.1 becomes 0.5 + (0.1 − 0.5) ×
// 0.6 = 0.26.
QColor towards(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t), float(from.blueF() + (to.blueF() - from.blueF()) * t),
        float(from.alphaF()));
}

} // namespace

CardControl::CardControl(
    Kind kind, const QString& text, const QFont& font, const QColor& color, const TextMeasurer& measurer, QWidget* parent)
    : ClickableView(parent)
    , kind_(kind)
    , text_(text)
    , font_(font)
    , color_(color)
    , measurer_(measurer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ArrowPointer::apply(*this);
    // paintEvent reads the presented opacity, so each step of a fade needs its own repaint.
    opacity_.onChange = [this] { update(); };
    setAccessibleName(text);
}

void CardControl::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    // The cross draws no text, so its accessible name stays the one given at construction.
    if (kind_ != Kind::close) {
        setAccessibleName(text);
    }
    update();
}

void CardControl::setOpacity(double opacity)
{
    opacity_.set(opacity);
    // A control on its way out, or gone, lets a press through to what shows
    // in its place: the forward link shares the skip link's slot.
    setAttribute(Qt::WA_TransparentForMouseEvents, opacity_.target() < kClickableOpacity);
}

QSizeF CardControl::fittingSize(Kind kind, const QString& text, const QFont& font, const TextMeasurer& measurer)
{
    const double width = std::ceil(measurer.width(text, font));
    const double line = std::ceil(TextLine::height(measurer, font));
    switch (kind) {
    case Kind::close:
        // The cross ignores its text and is always a 22-point square.
        return {kCloseSide, kCloseSide};
    case Kind::link:
        return {width, line};
    case Kind::capsule:
        return {width + 2 * kCapsuleHorizontalPadding, line + 2 * kCapsuleVerticalPadding};
    }
    // Reached only by a value outside the three kinds, which gets an empty size.
    return {};
}

QSizeF CardControl::fittingSize() const
{
    return fittingSize(kind_, text_, font_, measurer_);
}

bool CardControl::takesClick(const QPointF& point) const
{
    // Uses the same threshold and the same target as the mouse transparency set in setOpacity, so
    // the two never disagree.
    return opacity_.target() >= kClickableOpacity && ClickableView::takesClick(point);
}

void CardControl::clicked(const QPointF&)
{
    onClick();
}

void CardControl::paintEvent(QPaintEvent*)
{
    const double opacity = opacity_.presented();
    if (opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF box(rect());
    // Hover darkens the cross and the link's text; the capsule keeps its white text and darkens
    // its fill instead, below.
    const QColor color = isHovered() && kind_ != Kind::capsule ? towards(color_, CardStyle::ink(), kHoverBlend) : color_;
    switch (kind_) {
    case Kind::close: {
        const QPointF c = box.center();
        drawSymbol(painter, Symbol::xmark, QRectF(c.x() - kCloseGlyph / 2, c.y() - kCloseGlyph / 2, kCloseGlyph, kCloseGlyph),
            color, kCloseStroke);
        break;
    }
    case Kind::link:
        painter.setFont(font_);
        painter.setPen(color);
        // Starts at the left edge, because a link's fitting width is just its text.
        painter.drawText(QPointF(0, TextLine::centredBaseline(font_, box)), text_);
        break;
    case Kind::capsule: {
        const QColor fill = isHovered() ? towards(CardStyle::ink(), Qt::black, 0.5) : CardStyle::ink();
        painter.fillPath(ContinuousShape::capsule(box), fill);
        painter.setFont(font_);
        painter.setPen(Qt::white);
        // Inset by the same padding fittingSize added, so the text sits centred in the capsule.
        painter.drawText(QPointF(kCapsuleHorizontalPadding, TextLine::centredBaseline(font_, box)), text_);
        break;
    }
    }
}

} // namespace brindo

/*
 * Draws the undo toast's capsule and hands clicks to the closure in its fields. setFields stores
 * the look (confirming, failure, palette, closure), refreshes the accessible name and palette on
 * every call, and asks for new geometry and a repaint only when the look changed. The sizing and
 * layout helpers are static and depend only on the label and a measurer, and sizeHint and
 * paintEvent both go through them. The row's symbol and words follow a fixed precedence: a
 * failure, then the confirmation, then the button.
 */
#include "app/Overlay/Panels/UndoToastView.h"

#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TaskFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

UndoToastView::UndoToastView(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
{
    ArrowPointer::apply(*this);
    setFields({});
}

void UndoToastView::setFields(Fields fields)
{
    // onUndo is left out because closures cannot be compared, so a new closure alone is stored
    // without a relayout or repaint.
    const bool changesLook = fields.isConfirming != fields_.isConfirming || fields.palette != fields_.palette
        || fields.failure != fields_.failure;
    fields_ = std::move(fields);
    setAccessibleName(labelText(fields_.isConfirming, fields_.failure));
    PaletteEnvironment::setPalette(this, fields_.palette);
    if (changesLook) {
        updateGeometry();
        update();
    }
}

QString UndoToastView::labelText(bool isConfirming)
{
    return isConfirming ? QStringLiteral("undone") : QStringLiteral("undo");
}

QString UndoToastView::labelText(bool isConfirming, const std::optional<QString>& failure)
{
    // A failure outranks the confirming flag: with both set, the row shows the failure's words.
    return failure.value_or(labelText(isConfirming));
}

QSizeF UndoToastView::fittingSize(bool isConfirming, const TextMeasurer& measurer)
{
    return fittingSize(labelText(isConfirming), measurer);
}

QSizeF UndoToastView::fittingSize(const QString& label, const TextMeasurer& measurer)
{
    const QFont& font = TaskFont::font();
    const double text = measurer.width(label, font);
    const double line = std::max(TextLine::height(measurer, font), kSymbolSide);
    // Width is the paddings, symbol, spacing and text, rounded up: text 30 wide gives ceil(28 + 11
    // + 6 + 30) = 75. Height takes the taller of the line and the symbol: a 15 px line gives
    // ceil(16 + 15) = 31.
    return {std::ceil(2 * kHorizontalPadding + kSymbolSide + kSpacing + text), std::ceil(2 * kVerticalPadding + line)};
}

UndoToastView::Layout UndoToastView::layout(const QString& label, const QSizeF& size, const TextMeasurer& measurer)
{
    // The row is centred, so a frame wider than the fitting size keeps it in the middle.
    const QSizeF fitting = fittingSize(label, measurer);
    // Any extra width is split evenly: a 100 wide frame with a fitting width of 75 puts the symbol
    // at 14 + 12.5 = 26.5 and the label at 43.5. A narrower frame does not shift the row left of
    // the padding.
    const double left = kHorizontalPadding + std::max(0.0, (size.width() - fitting.width()) / 2);
    const double middle = size.height() / 2;
    const double text = measurer.width(label, TaskFont::font());
    const double line = TextLine::height(measurer, TaskFont::font());
    return {QRectF(left, middle - kSymbolSide / 2, kSymbolSide, kSymbolSide),
        QRectF(left + kSymbolSide + kSpacing, middle - line / 2, text, line)};
}

QSize UndoToastView::sizeHint() const
{
    // fittingSize already rounds up, so toSize loses nothing.
    return fittingSize(labelText(fields_.isConfirming, fields_.failure), context_.measurer).toSize();
}

void UndoToastView::paintEvent(QPaintEvent*)
{
    const Palette& palette = fields_.palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath capsule = ContinuousShape::capsule(bounds);
    painter.fillPath(capsule, palette.fill);
    // Only the button lightens: the other looks have nothing to click.
    if (isHovered() && !fields_.isConfirming && !fields_.failure) {
        painter.fillPath(capsule, palette.row);
    }
    const QString label = labelText(fields_.isConfirming, fields_.failure);
    const Layout parts = layout(label, bounds.size(), context_.measurer);
    // Same precedence as labelText: failure, then confirming, then the button.
    const Symbol symbol = fields_.failure ? Symbol::exclamationmark
        : fields_.isConfirming           ? Symbol::checkmark
                                         : Symbol::arrowUturnLeft;
    drawSymbol(painter, symbol, parts.symbol, palette.ink, kSymbolWeight);
    const QFont& font = TaskFont::font();
    painter.setFont(font);
    painter.setPen(palette.ink);
    painter.drawText(QPointF(parts.label.left(), TextLine::centredBaseline(font, parts.label)), label);
}

bool UndoToastView::takesClick(const QPointF& point) const
{
    // A failure takes no clicks, and the point must fall in the capsule's shape, so the
    // rectangle's corners outside it are ignored.
    return !fields_.failure && ContinuousShape::capsule(QRectF(rect())).contains(point);
}

void UndoToastView::clicked(const QPointF&)
{
    // Last: the action rebuilds this view.
    const auto onUndo = fields_.onUndo;
    // Runs the copy, which stays alive even if setFields replaces fields_ while the closure runs.
    onUndo();
}

} // namespace brindo

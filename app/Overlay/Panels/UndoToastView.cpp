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
    const bool changesLook = fields.isConfirming != fields_.isConfirming || fields.palette != fields_.palette;
    fields_ = std::move(fields);
    setAccessibleName(labelText(fields_.isConfirming));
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

QSizeF UndoToastView::fittingSize(bool isConfirming, const TextMeasurer& measurer)
{
    const QFont& font = TaskFont::font();
    const double text = measurer.width(labelText(isConfirming), font);
    const double line = std::max(TextLine::height(measurer, font), kSymbolSide);
    return {std::ceil(2 * kHorizontalPadding + kSymbolSide + kSpacing + text), std::ceil(2 * kVerticalPadding + line)};
}

UndoToastView::Layout UndoToastView::layout(bool isConfirming, const QSizeF& size, const TextMeasurer& measurer)
{
    // The row is centred, so a frame wider than the fitting size keeps it in the middle.
    const QSizeF fitting = fittingSize(isConfirming, measurer);
    const double left = kHorizontalPadding + std::max(0.0, (size.width() - fitting.width()) / 2);
    const double middle = size.height() / 2;
    const double text = measurer.width(labelText(isConfirming), TaskFont::font());
    const double line = TextLine::height(measurer, TaskFont::font());
    return {QRectF(left, middle - kSymbolSide / 2, kSymbolSide, kSymbolSide),
        QRectF(left + kSymbolSide + kSpacing, middle - line / 2, text, line)};
}

QSize UndoToastView::sizeHint() const
{
    return fittingSize(fields_.isConfirming, context_.measurer).toSize();
}

void UndoToastView::paintEvent(QPaintEvent*)
{
    const Palette& palette = fields_.palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath capsule = ContinuousShape::capsule(bounds);
    painter.fillPath(capsule, palette.fill);
    if (isHovered() && !fields_.isConfirming) {
        painter.fillPath(capsule, palette.row);
    }
    const Layout parts = layout(fields_.isConfirming, bounds.size(), context_.measurer);
    drawSymbol(painter, fields_.isConfirming ? Symbol::checkmark : Symbol::arrowUturnLeft, parts.symbol, palette.ink,
        kSymbolWeight);
    const QFont& font = TaskFont::font();
    painter.setFont(font);
    painter.setPen(palette.ink);
    painter.drawText(QPointF(parts.label.left(), TextLine::centredBaseline(font, parts.label)),
        labelText(fields_.isConfirming));
}

bool UndoToastView::takesClick(const QPointF& point) const
{
    return ContinuousShape::capsule(QRectF(rect())).contains(point);
}

void UndoToastView::clicked(const QPointF&)
{
    // Last: the action rebuilds this view.
    const auto onUndo = fields_.onUndo;
    onUndo();
}

} // namespace brindo

/*
 * Draws a leftover task from an earlier day as a row: a plus that brings it into today, the
 * wrapped title, and a cross that deletes it while hovered. layout computes the plus, title and
 * cross rectangles and the height from the fields and a width. heightForWidth, sizeHint,
 * paintEvent, the click areas and the tooltips all rebuild that layout from the current width, so
 * the row's height follows its width. Clicks and tooltips use the same enlarged button areas.
 */
#include "app/Overlay/Rows/LeftoverRowView.h"

#include "app/Overlay/Model/TitleTruncator.h"
#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/WrappedText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

const QString kPlusTip = QStringLiteral("add to today");
const QString kCrossTip = QStringLiteral("let it go");

} // namespace

LeftoverRowView::LeftoverRowView(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
{
    // Pointer moves reach the view without a button held.
    setMouseTracking(true);
    ArrowPointer::apply(*this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Width stretches and height is fixed for a width, taken from heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LeftoverRowView::setFields(const Fields& fields)
{
    // Equal fields still take the latest actions without a relayout.
    if (fields == fields_) {
        fields_.actions = fields.actions;
        return;
    }
    fields_ = fields;
    setAccessibleName(accessibilityLabel(fields.task));
    // A new title may wrap to a different height, so geometry is asked for again.
    updateGeometry();
    update();
}

LeftoverRowView::Layout LeftoverRowView::layout(const Fields& fields, double width, const TextMeasurer& measurer)
{
    const double line = TextLine::height(measurer, GhostView::taskFont());
    const double titleLeft = kHorizontalPadding + kSymbolSide + kSpacing;
    // The title takes the width between both symbols; a row too narrow for them gives zero, not a
    // negative width.
    const double titleWidth = std::max(0.0, width - titleLeft - kSpacing - kSymbolSide - kHorizontalPadding);
    // Up to a bounded number of lines, whatever the title's length.
    const double titleHeight = std::clamp(
        measurer.wrappedHeight(TitleTruncator::wrappable(fields.task.title, titleWidth), GhostView::taskFont(), titleWidth),
        line, std::max(line, TitleTruncator::maximumWrappedHeight(line)));
    // Both symbols sit on the middle of the title's first line.
    const double symbolTop = kVerticalPadding + (line - kSymbolSide) / 2;
    Layout out;
    out.plus = QRectF(kHorizontalPadding, symbolTop, kSymbolSide, kSymbolSide);
    out.title = QRectF(titleLeft, kVerticalPadding, titleWidth, titleHeight);
    // The cross mirrors the plus from the right edge.
    out.cross = QRectF(width - kHorizontalPadding - kSymbolSide, symbolTop, kSymbolSide, kSymbolSide);
    out.height = titleHeight + 2 * kVerticalPadding;
    return out;
}

QSizeF LeftoverRowView::fittingSize(const Fields& fields, double width, const TextMeasurer& measurer)
{
    return {width, layout(fields, width, measurer).height};
}

QString LeftoverRowView::accessibilityLabel(const TaskItem& task)
{
    // For example, a title "Buy milk" reads "Buy milk, from an earlier day".
    return QStringLiteral("%1, from an earlier day").arg(task.title);
}

QRectF LeftoverRowView::plusButtonRect() const
{
    // Grown by kButtonSlop on every side, so the hit area is larger than the drawn symbol.
    return layout(fields_, width(), context_.measurer).plus.adjusted(-kButtonSlop, -kButtonSlop, kButtonSlop, kButtonSlop);
}

QRectF LeftoverRowView::crossButtonRect() const
{
    return layout(fields_, width(), context_.measurer).cross.adjusted(-kButtonSlop, -kButtonSlop, kButtonSlop, kButtonSlop);
}

int LeftoverRowView::heightForWidth(int width) const
{
    // Rounded up, so the row is never shorter than its layout.
    return static_cast<int>(std::ceil(layout(fields_, width, context_.measurer).height));
}

QSize LeftoverRowView::sizeHint() const
{
    // Uses the current width, at least 1 before the row has been laid out.
    const int width = std::max(this->width(), 1);
    return {width, heightForWidth(width)};
}

void LeftoverRowView::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    const Layout parts = layout(fields_, width(), context_.measurer);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        painter.fillPath(TaskRowView::rowShape(QRectF(rect())), palette.row);
    }
    // The plus darkens to ink under the pointer.
    drawSymbol(painter, Symbol::plus, parts.plus, isHovered() ? palette.ink : palette.muted, kSymbolWeight);
    painter.setPen(palette.muted);
    painter.save();
    // The clip widens the title rect by a pixel each side; lines past the clamped height are cut
    // off.
    painter.setClipRect(parts.title.adjusted(-1, 0, 1, 0));
    drawWrappedText(painter, TitleTruncator::wrappable(fields_.task.title, parts.title.width()), GhostView::taskFont(),
        parts.title.topLeft(), parts.title.width());
    painter.restore();
    // The cross keeps its room while hidden.
    if (isHovered()) {
        drawSymbol(painter, Symbol::xmark, parts.cross, palette.muted, kSymbolWeight);
    }
}

void LeftoverRowView::clicked(const QPointF& point)
{
    const PanelActions actions = fields_.actions;
    const qint64 id = TaskRowView::taskIdPassed(fields_.task);
    // The plus is checked first; the cross only counts while hovered, when it is drawn.
    if (plusButtonRect().contains(point)) {
        actions.bringIn(id);
    } else if (isHovered() && crossButtonRect().contains(point)) {
        // The cross takes clicks only while it shows.
        actions.deleteTask(id);
    }
}

bool LeftoverRowView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Tooltips follow the same areas as clicks, and the event is consumed in every case.
        if (plusButtonRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), kPlusTip, this);
        } else if (isHovered() && crossButtonRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), kCrossTip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace brindo

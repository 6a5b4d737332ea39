/*
 * Lays out and draws one settings row. layout(width) is the only source of geometry:
 * heightForWidth and sizeHint take its height, resizeEvent places the child control in its control
 * rectangle, and paintEvent wraps the title and caption into their rectangles on the rounded card.
 * A new caption calls updateGeometry, so the enclosing layout asks for the new height.
 */
#include "app/App/Settings/SettingsRow.h"

#include "app/App/Settings/SettingsType.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TextMeasurer.h"
#include "platform/Text/WrappedText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {
// Used only for sizeHint; a placed row gets its height from heightForWidth at its real width.
constexpr double kDefaultWidth = 320;
} // namespace

SettingsRow::SettingsRow(const TextMeasurer& measurer, const QString& title, std::optional<QString> caption,
    QWidget* control, QWidget* parent)
    : QWidget(parent)
    , measurer_(measurer)
    , title_(title)
    , caption_(std::move(caption))
    , control_(control)
{
    // Reparenting makes the row own the control, so Qt deletes the control with the row.
    control_->setParent(this);
    setAccessibleName(title_);
}

void SettingsRow::setCaption(const std::optional<QString>& caption)
{
    // An equal caption returns early, skipping a layout pass and a repaint.
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    updateGeometry();
    update();
}

SettingsRow::Layout SettingsRow::layout(double width) const
{
    // The control's size hint, held within its minimum and maximum sizes.
    const QSize controlSize = control_->sizeHint().expandedTo(control_->minimumSize()).boundedTo(control_->maximumSize());
    const double controlWidth = controlSize.width();
    const double controlHeight = controlSize.height();
    // The text column gets what is left after both paddings, the gap and the control. For example,
    // 320 wide with a 36 pt switch leaves 320-28-10-36=246. It is never negative.
    const double columnWidth = std::max(0.0, width - 2 * kHorizontalPadding - kSpacing - controlWidth);

    const double titleHeight = measurer_.wrappedHeight(title_, SettingsType::rowTitle(), columnWidth);
    double columnHeight = titleHeight;
    double captionHeight = 0;
    if (caption_) {
        captionHeight = measurer_.wrappedHeight(*caption_, SettingsType::caption(), columnWidth);
        columnHeight += kLineSpacing + captionHeight;
    }
    // The row is as tall as the taller of the text column and the control, plus padding above and
    // below, rounded up to a whole pixel.
    const double contentHeight = std::max(columnHeight, controlHeight);
    Layout result;
    result.height = std::ceil(contentHeight + 2 * kVerticalPadding);
    // Both the column and the control sit centred in the row.
    const double columnTop = kVerticalPadding + (contentHeight - columnHeight) / 2;
    result.title = QRectF(kHorizontalPadding, columnTop, columnWidth, titleHeight);
    if (caption_) {
        result.caption = QRectF(kHorizontalPadding, columnTop + titleHeight + kLineSpacing, columnWidth, captionHeight);
    }
    result.control = QRectF(width - kHorizontalPadding - controlWidth, kVerticalPadding + (contentHeight - controlHeight) / 2,
        controlWidth, controlHeight);
    return result;
}

QSize SettingsRow::sizeHint() const
{
    return {static_cast<int>(kDefaultWidth), heightForWidth(static_cast<int>(kDefaultWidth))};
}

int SettingsRow::heightForWidth(int width) const
{
    return static_cast<int>(layout(width).height);
}

void SettingsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRectF frame = layout(width()).control;
    // Only the position needs rounding; the size already comes from the integer size hint.
    control_->setGeometry(QRectF(std::round(frame.x()), std::round(frame.y()), frame.width(), frame.height()).toRect());
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    const Layout parts = layout(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), kCornerRadius), palette.row);
    painter.setPen(palette.ink);
    // A hair of slack so a line measured to fit is not broken again by rounding.
    drawWrappedText(painter, title_, SettingsType::rowTitle(), parts.title.topLeft(), parts.title.width() + 0.5);
    if (caption_ && parts.caption) {
        painter.setPen(palette.muted);
        drawWrappedText(painter, *caption_, SettingsType::caption(), parts.caption->topLeft(), parts.caption->width() + 0.5);
    }
}

} // namespace brindo

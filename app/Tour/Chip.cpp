/*
 * Paints an example title on one line: the task with a trailing blank in the card's regular font,
 * then the tag in a demi-bold ok-coloured font, on a white rounded tag with a faint border.
 * fittingSize measures exactly those two runs, so sizeHint and paintEvent agree on where the tag
 * starts.
 */
#include "app/Tour/Chip.h"

#include "app/Drawing/Palette.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Tour/CardStyle.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <cmath>

namespace brindo {

namespace {

QString withBlank(const QString& task)
{
    // The blank belongs to the first run, so both the tag's x and the measured width include it.
    return task + QLatin1Char(' ');
}

} // namespace

Chip::Chip(const QString& task, const QString& tag, const TextMeasurer& measurer, QWidget* parent)
    : QWidget(parent)
    , task_(task)
    , tag_(tag)
    , measurer_(measurer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(withBlank(task) + tag);
}

void Chip::setTag(const QString& tag)
{
    if (tag == tag_) {
        return;
    }
    tag_ = tag;
    setAccessibleName(withBlank(task_) + tag);
    updateGeometry();
    update();
}

QFont Chip::taskFont()
{
    return CardStyle::font(kFontSize);
}

QFont Chip::tagFont()
{
    return CardStyle::font(kFontSize, QFont::DemiBold);
}

QSizeF Chip::fittingSize(const QString& task, const QString& tag, const TextMeasurer& measurer)
{
    const double text = measurer.width(withBlank(task), taskFont()) + measurer.width(tag, tagFont());
    // Takes the taller of the two fonts' lines, so neither run is clipped.
    const double line = std::max(TextLine::height(measurer, taskFont()), TextLine::height(measurer, tagFont()));
    return {std::ceil(text) + 2 * kHorizontalPadding, std::ceil(line) + 2 * kVerticalPadding};
}

QSize Chip::sizeHint() const
{
    const QSizeF size = fittingSize(task_, tag_, measurer_);
    // fittingSize already rounded both sides up, so these casts drop nothing.
    return QSize(int(size.width()), int(size.height()));
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(ContinuousShape::roundedRect(box, kRadius), Qt::white);
    painter.setPen(QPen(withOpacity(Qt::black, kBorderOpacity), 1));
    // A 1-pixel stroke on a rect inset by half a pixel lies wholly inside the box, and the radius
    // shrinks by the same half so the border follows the fill's curve.
    painter.drawPath(ContinuousShape::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5));

    const QRectF text = box.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    const QString lead = withBlank(task_);
    painter.setFont(taskFont());
    painter.setPen(CardStyle::ink());
    // One baseline, from the task font, serves both runs so the tag sits on the task's line.
    const double baseline = TextLine::centredBaseline(taskFont(), text);
    painter.drawText(QPointF(text.left(), baseline), lead);
    painter.setFont(tagFont());
    painter.setPen(CardStyle::ok());
    painter.drawText(QPointF(text.left() + measurer_.width(lead, taskFont()), baseline), tag_);
}

} // namespace brindo

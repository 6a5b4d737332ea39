/*
 * Draws the "add all" pill and runs its action on a click. Colours come from the palette
 * environment at paint time, hovering swaps the fill, and the size follows the label measured in
 * labelFont.
 */
#include "app/Overlay/Rows/AddAllButton.h"

#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace brindo {

namespace {
const QString kLabel = QStringLiteral("add all");
const QString kTip = QStringLiteral("add all to today");
} // namespace

AddAllButton::AddAllButton(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
{
    ArrowPointer::apply(*this);
    setToolTip(kTip);
    setAccessibleName(kTip);
}

QFont AddAllButton::labelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF AddAllButton::fittingSize(const TextMeasurer& measurer)
{
    const QFont font = labelFont();
    // For example, a 40 px label on a 15 px line gives 40 + 18 by 15 + 4, so 58 by 19.
    return {measurer.width(kLabel, font) + 2 * kHorizontalPadding,
        TextLine::height(measurer, font) + 2 * kVerticalPadding};
}

QSize AddAllButton::sizeHint() const
{
    const QSizeF size = fittingSize(context_.measurer);
    // Each axis is rounded up, so the hint is never smaller than the fitted size.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void AddAllButton::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Hover fills with raised; otherwise with row.
    painter.fillPath(ContinuousShape::capsule(bounds), isHovered() ? palette.raised : palette.row);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(palette.ink);
    const double textWidth = context_.measurer.width(kLabel, font);
    // The label is centred horizontally by its measured width and vertically by its baseline.
    painter.drawText(QPointF(bounds.center().x() - textWidth / 2, TextLine::centredBaseline(font, bounds)), kLabel);
}

bool AddAllButton::takesClick(const QPointF& point) const
{
    return ContinuousShape::capsule(QRectF(rect())).contains(point);
}

void AddAllButton::clicked(const QPointF&)
{
    const auto action = fields_.action;
    // The action runs from a copy, so it stays alive even if it replaces the fields while running.
    action();
}

} // namespace brindo

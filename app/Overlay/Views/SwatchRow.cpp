/*
 * Builds one checkable round button per offered colorway, lays them out as a centred group and
 * reports picks through the fields' choose callback. setFields only refreshes the check states
 * when the notch flag is unchanged, and rebuilds every button when it changes, since the flag
 * decides which colorways are offered. Buttons never check themselves: their state comes from
 * isSelected against the current fields, so a click only asks the owner to choose, and the ring
 * moves once new fields come back. place puts the buttons in position after every rebuild and
 * resize.
 */
#include "app/Overlay/Views/SwatchRow.h"

#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Drawing/PaletteEnvironment.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// The width of `count` swatches side by side.
double groupWidth(size_t count)
{
    const auto n = static_cast<double>(count);
    // Three swatches give 3 × 18 + 2 × 8 = 70; for zero the max keeps the spacing term at 0.
    return n * SwatchRow::kSwatchSize + std::max(0.0, n - 1) * SwatchRow::kSpacing;
}

// One dot: painted from the palette at paint time, clickable only inside its
// circle, and never toggled by its own click (the row decides).
class SwatchButton final : public QAbstractButton {
public:
    SwatchButton(Colorway colorway, QWidget* parent)
        : QAbstractButton(parent)
        , colorway_(colorway)
    {
        // Checkable so that isChecked can drive the selection ring in paintEvent.
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        ArrowPointer::apply(*this);
    }

    Colorway colorway() const { return colorway_; }
    void setInNotch(bool inNotch)
    {
        inNotch_ = inNotch;
        // The tooltip and accessible name take inNotch, since the name may differ in the notch.
        setToolTip(name(colorway_, inNotch));
        setAccessibleName(SwatchRow::accessibilityLabel(colorway_, inNotch));
        update();
    }

protected:
    // Empty, so a click never flips the check; the row sets it from its fields.
    void nextCheckState() override {}

    bool hitButton(const QPoint& pos) const override
    {
        const QPointF offset = QPointF(pos) - QRectF(rect()).center();
        // Presses in the corners of the 18-point square, beyond the 9-point radius, miss the
        // button.
        return std::hypot(offset.x(), offset.y()) <= SwatchRow::kSwatchSize / 2;
    }

    void paintEvent(QPaintEvent*) override
    {
        const Palette palette = PaletteEnvironment::palette(this);
        const QPointF centre = QRectF(rect()).center();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 6-point radius; the 3-point padding on each side leaves room for the selection ring.
        const double dot = SwatchRow::kDotSize / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(swatch(colorway_, inNotch_));
        painter.drawEllipse(centre, dot, dot);
        // Outlines are drawn inside their circle's edge.
        painter.setBrush(Qt::NoBrush);
        QPen outline(palette.raised, SwatchRow::kOutlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        outline.setMiterLimit(10);
        painter.setPen(outline);
        // A radius of 5.5 puts the 1-point stroke between 5 and 6, inside the dot's edge.
        const double outlineRadius = dot - SwatchRow::kOutlineWidth / 2;
        painter.drawEllipse(centre, outlineRadius, outlineRadius);
        if (isChecked()) {
            painter.setPen(QPen(palette.ink, SwatchRow::kSelectionWidth));
            // A radius of 9 − 0.75 = 8.25 puts the 1.5-point ring between 7.5 and 9, inside the
            // square and clear of the dot.
            const double ringRadius = SwatchRow::kSwatchSize / 2 - SwatchRow::kSelectionWidth / 2;
            painter.drawEllipse(centre, ringRadius, ringRadius);
        }
    }

private:
    Colorway colorway_;
    bool inNotch_ = false;
};

} // namespace

SwatchRow::SwatchRow(QWidget* parent)
    : QWidget(parent)
{
    rebuild();
}

void SwatchRow::setFields(const Fields& fields)
{
    // Equal fields can differ only in choose; the newest callback is kept and the buttons stay as
    // they are.
    if (fields == fields_) {
        fields_.choose = fields.choose;
        return;
    }
    // The notch flag decides which colorways are offered, so an unchanged flag means the same
    // buttons.
    const bool sameChoices = fields.inNotch == fields_.inNotch;
    fields_ = fields;
    if (sameChoices) {
        for (QAbstractButton* button : buttons_) {
            // Every entry in buttons_ is a SwatchButton created by rebuild.
            button->setChecked(isSelected(static_cast<SwatchButton*>(button)->colorway(), fields_));
        }
        return;
    }
    rebuild();
}

std::vector<Colorway> SwatchRow::choices(bool inNotch)
{
    std::vector<Colorway> offered;
    for (const Colorway colorway : kAllColorways) {
        // Light is dropped in the notch, so the row there has one button fewer.
        if (inNotch && colorway == Colorway::light) {
            continue;
        }
        offered.push_back(colorway);
    }
    return offered;
}

bool SwatchRow::isSelected(Colorway colorway, const Fields& fields)
{
    if (colorway == fields.selected) {
        return true;
    }
    // In the notch a selected light scheme rings the black dot, since light has no dot of its own
    // there.
    return fields.inNotch && colorway == Colorway::black && fields.selected == Colorway::light;
}

QString SwatchRow::accessibilityLabel(Colorway colorway, bool inNotch)
{
    return QStringLiteral("%1 colorway").arg(name(colorway, inNotch));
}

std::vector<QRectF> SwatchRow::swatchRects(const Fields& fields, const QRectF& bounds)
{
    const size_t count = choices(fields.inNotch).size();
    // For bounds from 0 to 200 wide and three swatches, the group starts at 100 − 35 = 65.
    double left = bounds.center().x() - groupWidth(count) / 2;
    const double top = bounds.center().y() - kSwatchSize / 2;
    std::vector<QRectF> rects;
    for (size_t i = 0; i < count; ++i) {
        rects.emplace_back(left, top, kSwatchSize, kSwatchSize);
        left += kSwatchSize + kSpacing;
    }
    return rects;
}

QSizeF SwatchRow::fittingSize(const Fields&, double width)
{
    // One swatch high whatever is offered; the width is the caller's.
    return {width, kSwatchSize};
}

QSize SwatchRow::sizeHint() const
{
    // The hint's width follows the number of buttons built.
    return QSizeF(groupWidth(buttons_.size()), kSwatchSize).toSize();
}

void SwatchRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void SwatchRow::rebuild()
{
    // The old buttons are deleted before the new set for the current notch flag is built.
    for (QAbstractButton* button : buttons_) {
        delete button;
    }
    buttons_.clear();
    for (const Colorway colorway : choices(fields_.inNotch)) {
        auto* button = new SwatchButton(colorway, this);
        button->setInNotch(fields_.inNotch);
        button->setChecked(isSelected(colorway, fields_));
        // Connected with the row as context, so the connection goes when the row does.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Clicking the ringed dot (or the black one standing for light)
            // asks for nothing.
            if (!isSelected(button->colorway(), fields_)) {
                // Called through a copy: the callback may call setFields, which replaces
                // fields_.choose while it runs.
                const auto choose = fields_.choose;
                choose(button->colorway());
            }
        });
        // Children added after their parent is shown stay hidden unless shown.
        button->show();
        buttons_.push_back(button);
    }
    // The size hint's width depends on the button count, so layouts are told it may have changed.
    updateGeometry();
    place();
}

void SwatchRow::place()
{
    const std::vector<QRectF> rects = swatchRects(fields_, QRectF(rect()));
    // Both counts come from choices(fields_.inNotch), so they match; the bound covers both anyway.
    for (size_t i = 0; i < buttons_.size() && i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        // Each corner is rounded to whole pixels; the size stays 18 by 18.
        buttons_[i]->setGeometry(QRect(static_cast<int>(std::lround(r.left())), static_cast<int>(std::lround(r.top())),
            static_cast<int>(kSwatchSize), static_cast<int>(kSwatchSize)));
    }
}

} // namespace brindo

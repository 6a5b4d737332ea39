/*
 * Lays out, paints and keeps up to date the dashed leftovers box from its Fields. One static
 * layout pass turns the fields, a width and a text measurer into every rectangle, and
 * heightForWidth, place and paintEvent each call it again, so sizing, child placement and drawing
 * work from the same numbers. setFields either passes new closures to the existing children or
 * rebuilds: rebuildRows reconciles the row widgets through KeyedRows by task key, and place moves
 * the rows and the pill to the rectangles layout produced. A click on the header goes out through
 * the actions as a request to toggle the fold.
 */
#include "app/Overlay/Rows/LeftoverSection.h"

#include "app/Overlay/Rows/AddAllButton.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Views/KeyedRows.h"
#include "app/Overlay/Rows/LeftoverRowView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Views/TextLine.h"
#include "core/Model/DayClock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

LeftoverSection::LeftoverSection(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
    , addAll_(new AddAllButton(context, this))
{
    // The pill starts hidden; rebuildRows shows it only while the box is open.
    addAll_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width is switched on in a copy of the policy and set back, so the parent layout
    // asks heightForWidth, whose answer grows with the number and wrapping of the rows.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LeftoverSection::setFields(const Fields& fields)
{
    // operator== compares only the day state and the open flag, so equal fields mean at most the
    // closures changed: no rows are rebuilt and no geometry or accessible name is touched.
    if (fields == fields_) {
        // Only the actions are new: the rows hear of them, nothing moves.
        fields_.actions = fields.actions;
        for (LeftoverRowView* row : rows_.views()) {
            if (row != nullptr) {
                row->setFields({row->fields().task, fields_.actions});
            }
        }
        addAll_->setFields({fields_.actions.bringInAll});
        return;
    }
    fields_ = fields;
    // The accessible name uses the full leftover count even while folded; with 2 leftovers, no
    // known source day and the box folded it reads "2 from yesterday, folded".
    const qint64 count = fields.state.leftovers().size();
    setAccessibleName(accessibilityLabel(count, dayName(fields.state), fields.leftoversOpen));
    // Rows are reconciled before updateGeometry, so the new height request and the children's
    // places come from the same fields.
    rebuildRows();
    updateGeometry();
    update();
}

QString LeftoverSection::arrowText()
{
    return QStringLiteral("\u21A9");
}

QString LeftoverSection::headerText(qint64 count, const QString& dayName)
{
    return QStringLiteral("%1 from %2").arg(count).arg(dayName);
}

QString LeftoverSection::dayName(const DayState& state)
{
    const std::optional<QString> from = state.leftoversFrom();
    if (!from) {
        return QStringLiteral("yesterday");
    }
    return DayClock::system().relativeName(*from, state.day);
}

QString LeftoverSection::accessibilityLabel(qint64 count, const QString& dayName, bool open)
{
    return QStringLiteral("%1 from %2, %3")
        .arg(count)
        .arg(dayName, open ? QStringLiteral("open") : QStringLiteral("folded"));
}

QFont LeftoverSection::headerFont()
{
    QFont font = GhostView::taskFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

LeftoverSection::Layout LeftoverSection::layout(const Fields& fields, double width, const TextMeasurer& measurer)
{
    const QFont font = headerFont();
    // The header is as tall as the tallest of the text line, the chevron and, only when open, the
    // pill, plus padding above and below; e.g. a 17-pt line, the 9-pt chevron and a 20-pt pill
    // give 20 + 2 × 6 = 32.
    const double line = TextLine::height(measurer, font);
    const QSizeF pill = AddAllButton::fittingSize(measurer);
    const double headerContent = std::max({line, kChevronSide, fields.leftoversOpen ? pill.height() : 0.0});

    Layout out;
    const double boxLeft = kBoxInset;
    // The box is inset 10 on each side; a width under 20 clamps the box to zero width instead of
    // going negative.
    const double boxWidth = std::max(0.0, width - 2 * kBoxInset);
    out.header = QRectF(boxLeft, kTopGap, boxWidth, headerContent + 2 * kHeaderVerticalPadding);
    // Arrow, count text, chevron and pill are all centred on the header's vertical middle.
    const double middle = out.header.center().y();
    const double arrowWidth = measurer.width(arrowText(), font);
    out.arrow = QRectF(boxLeft + kHeaderHorizontalPadding, middle - line / 2, arrowWidth, line);
    const QString text = headerText(fields.state.leftovers().size(), dayName(fields.state));
    out.count = QRectF(out.arrow.right() + kHeaderSpacing, middle - line / 2, measurer.width(text, font), line);
    // The chevron hugs the header's right edge inside its padding; while open the pill sits to its
    // left, one header spacing away.
    out.chevron = QRectF(out.header.right() - kHeaderHorizontalPadding - kChevronSide, middle - kChevronSide / 2,
        kChevronSide, kChevronSide);

    // y walks down the box; folded it stops at the header's bottom, so the section is just the top
    // gap plus the header.
    double y = out.header.bottom();
    if (fields.leftoversOpen) {
        out.addAll = QRectF(out.chevron.left() - kHeaderSpacing - pill.width(), middle - pill.height() / 2,
            pill.width(), pill.height());
        // A one-point separator runs under the header, inset 10 from the box's sides; the rows
        // begin one point plus the separator gap below it.
        out.separator = QRectF(boxLeft + kSeparatorInset, y, std::max(0.0, boxWidth - 2 * kSeparatorInset), 1);
        y += 1 + kSeparatorGap;
        const double rowWidth = std::max(0.0, boxWidth - 2 * kRowsInset);
        for (const TaskItem& task : fields.state.leftovers()) {
            // Each row's height comes from LeftoverRowView's own static measure at the inset
            // width, here with empty actions; rows stack with no gap between them.
            const double height = LeftoverRowView::fittingSize({task, {}}, rowWidth, measurer).height();
            out.rows.emplace_back(boxLeft + kRowsInset, y, rowWidth, height);
            y += height;
        }
        // The open box closes with a bottom margin equal to the rows' side inset.
        y += kRowsInset;
    }
    // The box starts at the top gap, so its height leaves that gap out while the section height
    // keeps it: folded with a 32-pt header the box is 32 high and the section 40.
    out.box = QRectF(boxLeft, kTopGap, boxWidth, y - kTopGap);
    out.height = y;
    return out;
}

QSizeF LeftoverSection::fittingSize(const Fields& fields, double width, const TextMeasurer& measurer)
{
    return {width, layout(fields, width, measurer).height};
}

std::vector<LeftoverRowView*> LeftoverSection::rowViews() const
{
    return rows_.views();
}

int LeftoverSection::heightForWidth(int width) const
{
    // Rounded up so a fractional layout height is never cut by the integer widget height.
    return static_cast<int>(std::ceil(layout(fields_, width, context_.measurer).height));
}

QSize LeftoverSection::sizeHint() const
{
    // The width is clamped to at least 1 so a widget not yet given a width still reports a height.
    const int width = std::max(this->width(), 1);
    return {width, heightForWidth(width)};
}

void LeftoverSection::rebuildRows()
{
    // Folded, the key list is empty, so the rebuild drops every row; unfolding makes them again.
    const QList<TaskItem> leftovers = fields_.leftoversOpen ? fields_.state.leftovers() : QList<TaskItem>();
    std::vector<qint64> keys;
    for (qsizetype i = 0; i < leftovers.size(); ++i) {
        // Each key comes from the task and its position in the list.
        keys.push_back(KeyedRows<LeftoverRowView>::key(leftovers[i], static_cast<size_t>(i)));
    }
    const auto update = [&](LeftoverRowView& row, size_t i) {
        row.setFields({leftovers[static_cast<qsizetype>(i)], fields_.actions});
    };
    rows_.rebuild(
        keys,
        [&](size_t i) {
            // New rows are parented to the section, shown, and filled through the same update
            // lambda that existing rows get, so both kinds receive identical fields.
            auto* row = new LeftoverRowView(context_, this);
            row->show();
            update(*row, i);
            return row;
        },
        update);
    addAll_->setFields({fields_.actions.bringInAll});
    addAll_->setVisible(fields_.leftoversOpen);
    // The row set may have changed, so the children are placed at once rather than on the next
    // resize.
    place();
}

void LeftoverSection::place()
{
    // Only indices that have both a row widget and a layout rectangle are placed.
    const Layout parts = layout(fields_, width(), context_.measurer);
    if (parts.addAll) {
        addAll_->setGeometry(parts.addAll->toAlignedRect());
    }
    const std::vector<LeftoverRowView*> rows = rows_.views();
    for (size_t i = 0; i < rows.size() && i < parts.rows.size(); ++i) {
        if (rows[i] != nullptr) {
            const QRectF& r = parts.rows[i];
            // Position and width round to the nearest pixel, while height rounds up so a wrapped
            // title is never clipped.
            rows[i]->setGeometry(QRect(static_cast<int>(std::lround(r.left())),
                static_cast<int>(std::lround(r.top())), static_cast<int>(std::lround(r.width())),
                static_cast<int>(std::ceil(r.height()))));
        }
    }
}

void LeftoverSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes wrapping and so every row's rectangle.
    place();
}

void LeftoverSection::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    const Layout parts = layout(fields_, width(), context_.measurer);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The dashed outline, stroked inside the box.
    QPen outline(palette.dash, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dashes and gaps are both 3 long; the half-pixel inset keeps the 1-pt stroke inside the box
    // and on pixel boundaries.
    outline.setDashPattern({kDashLength, kDashLength});
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(parts.box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius));

    const QFont font = headerFont();
    // Arrow and count share one baseline centred in the whole header rather than in their own
    // boxes.
    const double baseline = TextLine::centredBaseline(font, parts.header);
    painter.setFont(font);
    painter.setPen(palette.ink);
    painter.drawText(QPointF(parts.arrow.left(), baseline), arrowText());
    painter.drawText(QPointF(parts.count.left(), baseline),
        headerText(fields_.state.leftovers().size(), dayName(fields_.state)));
    // The chevron points down while open and right while folded.
    drawSymbol(painter, fields_.leftoversOpen ? Symbol::chevronDown : Symbol::chevronRight, parts.chevron,
        palette.muted, kChevronWeight);

    // The separator exists only in an open layout.
    if (parts.separator) {
        painter.fillRect(*parts.separator, palette.line);
    }
}

bool LeftoverSection::takesClick(const QPointF& point) const
{
    // The header line and the chevron toggle; the pill is a button of its own.
    return layout(fields_, width(), context_.measurer).header.contains(point);
}

void LeftoverSection::clicked(const QPointF&)
{
    // A copy, so the closure being called stays alive if the call hands the section new fields and
    // replaces fields_.actions.
    const PanelActions actions = fields_.actions;
    actions.setLeftoversOpen(!fields_.leftoversOpen);
}

} // namespace brindo

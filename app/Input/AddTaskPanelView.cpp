/*
 * Builds the add-task panel: a frameless one-line field and a plain-text warning label on a widget
 * that paints its own rounded shape and a thin seam. Changing the warning, flipping the opening
 * side or resizing all go through place(), which sets both children's geometry. place() centres
 * the field on a fixed offset from the top, or from the bottom when the panel opens up. It puts
 * the warning line on the opposite side. setPalette() pushes the colours into both children and
 * keeps them for paintEvent().
 */
#include "app/Input/AddTaskPanelView.h"

#include "app/Input/AddTaskPanel.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "platform/Text/TitleField.h"

#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace brindo {

namespace {

// QLineEdit keeps this much room before its text: the field starts this much
// further out so the text begins at the inset.
constexpr int kFieldInnerMargin = 2;

} // namespace

AddTaskPanelView::AddTaskPanelView(QWidget* parent)
    : QWidget(parent)
    , field_(new QLineEdit(this))
    , warningLabel_(new QLabel(this))
{
    // Only the painted outline is opaque; the widget area outside the rounded path stays
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    field_->setFrame(false);
    field_->setFont(GhostView::taskFont());
    // With its own text margins at zero, only QLineEdit's inner margin is left, which place()
    // offsets by kFieldInnerMargin.
    field_->setTextMargins(0, 0, 0, 0);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setAccessibleName(QStringLiteral("new task"));
    field_->setPlaceholderText(AddTaskPanel::placeholder());
    TitleField::takeWholeText(*field_);

    QFont small = font();
    small.setPixelSize(AddTaskPanel::kWarningPixelSize);
    small.setWeight(QFont::Normal);
    warningLabel_->setFont(small);
    // Titles are never rich text.
    warningLabel_->setTextFormat(Qt::PlainText);
    warningLabel_->hide();
    // Calls the Palette overload with the default palette so the children are coloured from the
    // start.
    setPalette(palette_);
}

void AddTaskPanelView::setWarning(const QString& warning)
{
    warning_ = warning;
    // The label's text is re-elided here for the current width; warning_ keeps the full string.
    place();
}

void AddTaskPanelView::setOpensUp(bool opensUp)
{
    opensUp_ = opensUp;
    place();
    // Repaint because the outline's rounded corners and the seam switch sides.
    update();
}

void AddTaskPanelView::setPalette(const Palette& palette)
{
    palette_ = palette;
    QPalette colours = field_->palette();
    // Transparent base and window let the panel's painted fill show behind the field.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink);
    colours.setColor(QPalette::PlaceholderText, palette.muted);
    field_->setPalette(colours);
    QPalette label = warningLabel_->palette();
    label.setColor(QPalette::WindowText, palette.muted);
    warningLabel_->setPalette(label);
    update();
}

QPainterPath AddTaskPanelView::outline(const QSizeF& size, bool opensUp)
{
    const QRectF bounds(QPointF(0, 0), size);
    // Square where the panel meets the character.
    return opensUp ? ContinuousShape::roundedRect(bounds, AddTaskPanel::kCornerRadius, 0)
                   : ContinuousShape::roundedRect(bounds, 0, AddTaskPanel::kCornerRadius);
}

QRectF AddTaskPanelView::dividerRect(const QSizeF& size, bool opensUp)
{
    // The seam sits along the top edge when opening down and along the bottom edge when opening
    // up.
    const double top = opensUp ? size.height() - AddTaskPanel::kDividerHeight : 0;
    return {0, top, size.width(), AddTaskPanel::kDividerHeight};
}

void AddTaskPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette_.fill);
    // The fill is drawn first so the seam lies on top of it.
    painter.drawPath(outline());
    painter.setBrush(palette_.line);
    painter.drawRect(dividerRect(QSizeF(size()), opensUp_));
}

void AddTaskPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AddTaskPanelView::place()
{
    const int inset = static_cast<int>(AddTaskPanel::kFieldInset);
    const int left = inset - kFieldInnerMargin;
    // For example, with an inset of 16 the field starts at 14 and, at width 300, is 300 - 16 - 14
    // = 270 wide. It clamps at 0 for very narrow panels.
    const int fieldWidth = std::max(0, width() - inset - left);
    const int fieldHeight = field_->sizeHint().height();
    const int labelHeight = warningLabel_->sizeHint().height();
    const double centre = opensUp_ ? height() - AddTaskPanel::kFieldCentre : AddTaskPanel::kFieldCentre;
    // The top is rounded to the nearest pixel: centre 18 and height 21 give 7.5, which becomes 8.
    field_->setGeometry(left, static_cast<int>(std::lround(centre - fieldHeight / 2.0)), fieldWidth, fieldHeight);
    // The warning line's near edge: its top below the band, or its bottom above it.
    const int labelTop = opensUp_ ? height() - static_cast<int>(AddTaskPanel::kWarningEdge) - labelHeight
                                  : static_cast<int>(AddTaskPanel::kWarningEdge);
    // The label is inset on both sides; the same width limits the elision below.
    const int labelWidth = std::max(0, width() - 2 * inset);
    warningLabel_->setGeometry(inset, labelTop, labelWidth, labelHeight);
    warningLabel_->setText(QFontMetrics(warningLabel_->font()).elidedText(warning_, Qt::ElideRight, labelWidth));
}

} // namespace brindo

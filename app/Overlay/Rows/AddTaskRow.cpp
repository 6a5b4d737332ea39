/*
 * Draws the add row and runs its one-line editor. setFields switches the row between idle (plus,
 * placeholder text, shortcut label) and editing (plus and a focused QLineEdit); the row never
 * changes mode on its own, only asking through setEditing. Return goes to submit, which trims, may
 * ask for one warning per text, then calls add. Escape is caught by an event filter on the field
 * and goes to cancel. Each action is read from a copy of fields_.actions, because a closure may
 * rebuild this row while it runs.
 */
#include "app/Overlay/Rows/AddTaskRow.h"

#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Views/TextLine.h"
#include "core/Model/Trimming.h"
#include "platform/Text/TitleField.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <cmath>

namespace brindo {

namespace {

const QString kIdleText = QStringLiteral("add a task");
const QString kNoShortcut = QStringLiteral("set shortcut");
const QString kShortcutTip = QStringLiteral("change shortcuts");
// QLineEdit keeps this much room before its text; the field is moved left by
// it so typed text starts where the idle text stood.
constexpr int kFieldInnerMargin = 2;

} // namespace

AddTaskRow::AddTaskRow(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
    , field_(new QLineEdit(this))
{
    setAccessibleName(kIdleText);
    field_->setFrame(false);
    // Same font as the idle text, so typed text matches it.
    field_->setFont(GhostView::taskFont());
    field_->setTextMargins(0, 0, 0, 0);
    field_->setPlaceholderText(kIdleText);
    TitleField::takeWholeText(*field_);
    field_->setAccessibleName(QString());
    // Escape in the field reaches eventFilter through this.
    field_->installEventFilter(this);
    // Hidden until setFields brings editing.
    field_->hide();
    connect(field_, &QLineEdit::returnPressed, this, &AddTaskRow::submit);
    connect(field_, &QLineEdit::textEdited, this, &AddTaskRow::textEdited);
    styleField();
}

void AddTaskRow::setFields(const Fields& fields)
{
    // Equal fields still take the latest actions, but the field is not re-shown, so its focus and
    // text stay as they are.
    if (fields == fields_) {
        fields_.actions = fields.actions;
        return;
    }
    fields_ = fields;
    if (fields.isEditing) {
        // Placed before showing, so it appears at its final spot; focus lets typing start at once.
        placeField();
        field_->show();
        field_->setFocus(Qt::OtherFocusReason);
    } else {
        // However editing ended, what was typed goes with the field.
        field_->hide();
        field_->clear();
    }
    update();
}

std::optional<QString> AddTaskRow::defaultAddShortcutText()
{
    return QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText);
}

QString AddTaskRow::shortcutLabel(const std::optional<QString>& displayText)
{
    return displayText ? *displayText : kNoShortcut;
}

QSizeF AddTaskRow::fittingSize(const Fields&, double width, const TextMeasurer& measurer)
{
    // For example, a 16.2 px line gives ceil(16.2) + 12 = 29.
    return {width, std::ceil(TextLine::height(measurer, GhostView::taskFont())) + 2 * kVerticalPadding};
}

QRectF AddTaskRow::shortcutLabelRect(const QString& label, const QRectF& bounds, const TextMeasurer& measurer)
{
    const double width = measurer.width(label, GhostView::taskFont());
    const double height = TextLine::height(measurer, GhostView::taskFont());
    // Right-aligned inside the padding and centred vertically: a 300 wide row and a 50 wide label
    // give a left edge of 300 - 10 - 50 = 240.
    return {bounds.right() - kHorizontalPadding - width, bounds.center().y() - height / 2, width, height};
}

QString AddTaskRow::draft() const
{
    return field_->text();
}

void AddTaskRow::submit()
{
    // A copy: a closure may rebuild this row with a new table while it runs.
    const PanelActions actions = fields_.actions;
    const QString text = trimmedWhitespaceAndNewlines(field_->text());
    // A blank field drops any warning and asks to leave editing instead of adding.
    if (text.isEmpty()) {
        field_->clear();
        warnedText_.reset();
        actions.setAddWarning(std::nullopt);
        actions.setEditing(std::nullopt);
        return;
    }
    // One warning per text: the same text again goes through.
    if (warnedText_ != text) {
        // Trace: the first Return with a text that draws a warning records that text and stops; a
        // second Return with the same text skips this check and adds.
        if (const std::optional<QString> warning = actions.warningBeforeAdding(text)) {
            warnedText_ = text;
            actions.setAddWarning(warning);
            return;
        }
    }
    // add may destroy this row, which the guarded pointer reports as null before the field is
    // touched again.
    QPointer<AddTaskRow> self(this);
    const bool added = actions.add(text);
    // A task that could not be added keeps its text (and any warning) for
    // another try.
    if (!self || !added) {
        return;
    }
    // Only a successful add clears the field and the warning.
    field_->clear();
    warnedText_.reset();
    actions.setAddWarning(std::nullopt);
}

void AddTaskRow::cancel()
{
    const PanelActions actions = fields_.actions;
    // The field and warning are cleared before setEditing, which may rebuild the row.
    field_->clear();
    warnedText_.reset();
    actions.setAddWarning(std::nullopt);
    actions.setEditing(std::nullopt);
}

void AddTaskRow::textEdited()
{
    // Any edit drops a standing warning, so the next Return asks warningBeforeAdding again.
    if (!warnedText_) {
        return;
    }
    const PanelActions actions = fields_.actions;
    warnedText_.reset();
    actions.setAddWarning(std::nullopt);
}

QSize AddTaskRow::sizeHint() const
{
    const double width =
        2 * kHorizontalPadding + kPlusSide + kSpacing + context_.measurer.width(kIdleText, GhostView::taskFont());
    return fittingSize(fields_, width, context_.measurer).toSize();
}

double AddTaskRow::textLeft() const
{
    // 10 + 9 + 8 = 27.
    return kHorizontalPadding + kPlusSide + kSpacing;
}

QRectF AddTaskRow::shortcutRect() const
{
    return shortcutLabelRect(shortcutLabel(addShortcutText()), QRectF(rect()), context_.measurer);
}

void AddTaskRow::placeField()
{
    const int height = field_->sizeHint().height();
    // For example, the left edge is round(27) - 2 = 25 and the right edge is width - 10. The field
    // is centred vertically, and its width is never negative on a narrow row.
    const int left = static_cast<int>(std::lround(textLeft())) - kFieldInnerMargin;
    const int right = width() - static_cast<int>(kHorizontalPadding);
    field_->setGeometry(left, (this->height() - height) / 2, std::max(0, right - left), height);
}

void AddTaskRow::styleField()
{
    const Palette palette = PaletteEnvironment::palette(this);
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink);
    colours.setColor(QPalette::PlaceholderText, palette.muted);
    // styleField runs on every paint, so the palette is set only when a colour differs.
    if (colours != field_->palette()) {
        field_->setPalette(colours);
    }
}

void AddTaskRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the field aligned with the text after each resize.
    placeField();
}

void AddTaskRow::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    // Keeps the field's colours following the environment's palette.
    styleField();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    // The outline is stroked inside the capsule's edge.
    const double inset = kOutlineWidth / 2;
    // The outline is dashed-colour while editing and raised otherwise.
    painter.setPen(QPen(fields_.isEditing ? palette.dash : palette.raised, kOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::capsule(bounds.adjusted(inset, inset, -inset, -inset)));

    const QRectF plus(kHorizontalPadding, bounds.center().y() - kPlusSide / 2, kPlusSide, kPlusSide);
    drawSymbol(painter, Symbol::plus, plus, palette.muted, kPlusWeight);
    // While editing, the field draws the text, so the row adds no label or shortcut.
    if (fields_.isEditing) {
        return;
    }
    painter.setFont(GhostView::taskFont());
    painter.setPen(palette.muted);
    const double baseline = TextLine::centredBaseline(GhostView::taskFont(), bounds);
    painter.drawText(QPointF(textLeft(), baseline), kIdleText);
    const QString label = shortcutLabel(addShortcutText());
    // The shortcut label shares the idle text's baseline.
    painter.drawText(QPointF(shortcutLabelRect(label, bounds, context_.measurer).left(), baseline), label);
}

void AddTaskRow::clicked(const QPointF& point)
{
    // While editing the field takes its own clicks; the rest of the row none.
    if (fields_.isEditing) {
        return;
    }
    const PanelActions actions = fields_.actions;
    // The shortcut label opens settings; anywhere else asks to edit a new task, and the row only
    // changes when rebuilt.
    if (shortcutRect().contains(point)) {
        actions.openSettings();
    } else {
        actions.setEditing(EditTarget::newTask());
    }
}

bool AddTaskRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A tooltip shows only over the shortcut label while idle. The event is consumed either
        // way, so the base class shows none.
        if (!fields_.isEditing && shortcutRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), kShortcutTip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return ClickableView::event(event);
}

bool AddTaskRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return ClickableView::eventFilter(watched, event);
}

} // namespace brindo

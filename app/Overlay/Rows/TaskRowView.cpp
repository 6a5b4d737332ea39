/*
 * Draws one task row and turns presses on it into completion, edits, moves and deletions sent
 * through the row's PanelActions. A static layout pass computes the tick, title, captions and
 * controls from the fields and width, and painting, hit testing and sizing each rerun it. Two
 * values shared among rows, the dragged task's id and the drop index, are subscribed to, so one
 * row's drag re-tints and shifts the others and moves the insertion line; the drag offset goes
 * through an animated value that moves the widget itself. A QLineEdit is opened over the title
 * when isEditing turns on and saves trimmed text when editing ends, the row hides or the row is
 * destroyed.
 */
#include "app/Overlay/Rows/TaskRowView.h"

#include "app/Overlay/Model/TitleTruncator.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/Palette.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Symbol.h"
#include "app/Overlay/Views/TextLine.h"
#include "core/Model/TitleParser.h"
#include "core/Model/Trimming.h"
#include "platform/Text/TaskFont.h"
#include "platform/Text/TitleField.h"
#include "platform/Text/WrappedText.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// Before the list gives the row its width.
constexpr int kDefaultWidth = 280;
// A line edit keeps this much room before its text; the editor sits that much
// further left so the typed text starts where the title did.
constexpr int kEditorTextMargin = 2;

const QString kMoveUpTooltip = QStringLiteral("move up");
const QString kDeleteTooltip = QStringLiteral("delete");

std::optional<int> asMinutes(const std::optional<qint64>& value)
{
    // Minutes are kept as 64-bit values and narrowed to int for the parser; an empty optional
    // stays empty.
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

QString editableText(const TaskItem& task)
{
    // The editor opens with this text and save compares against it: the title with its duration
    // and scheduled minute written back in by TitleParser.
    return TitleParser::editableText(task.title, asMinutes(task.durationMinutes), asMinutes(task.scheduledMinute));
}

Animation dropSpring()
{
    return Animation::spring(TaskRowView::kDropSpringResponse, TaskRowView::kDropSpringDamping);
}

} // namespace

// The drop line in the 2-pt gap between two rows. It lives on the row's
// parent, since the gap lies outside every row, and takes no clicks.
class TaskRowView::InsertionLine final : public QWidget {
public:
    explicit InsertionLine(QWidget* parent) : QWidget(parent)
    {
        // Purely visual: presses fall through to whatever widget lies under the line.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaletteEnvironment::palette(this).muted);
        const QRectF capsule = QRectF(rect());
        // A corner radius of half the height gives round ends.
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
};

bool TaskRowView::Fields::operator==(const Fields& other) const
{
    // Every field except the actions takes part; setFields still stores new closures, but fields
    // otherwise equal skip the whole refresh.
    return task == other.task && index == other.index && isCurrent == other.isCurrent
        && isEditing == other.isEditing && isFlashing == other.isFlashing && isLast == other.isLast
        && openCount == other.openCount && dropIndex == other.dropIndex && draggingID == other.draggingID;
}

TaskRowView::TaskRowView(const ViewContext& context, QWidget* parent)
    : TaskRowView(context, Fields{}, parent)
{
}

TaskRowView::TaskRowView(const ViewContext& context, const Fields& fields, QWidget* parent)
    : QWidget(parent)
    , context_(context)
{
    // Tracking delivers moves without a pressed button, which mouseMoveEvent uses to keep hover to
    // the rounded shape.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(TaskFont::font());
    // Each step of the fill animation repaints; each step of the offset animation moves the
    // widget.
    fill_.onChange = [this] { update(); };
    presentedOffset_.onChange = [this] { applyOffset(); };
    // Subscribes to the default fields' shared values first; setFields then rebinds only when the
    // given shared values compare unequal.
    bindShared();
    setFields(fields);
}

TaskRowView::~TaskRowView()
{
    // The callbacks are emptied first so no later animation step calls into a row being destroyed.
    fill_.onChange = [] {};
    presentedOffset_.onChange = [] {};
    draggingSubscription_.reset();
    dropIndexSubscription_.reset();
    abandonReorder();
    // The list stopped showing the row: the field goes with it, and saves.
    if (editorOpen_) {
        editorOpen_ = false;
        save();
    }
    // The line's parent is the row's parent, which outlives the row, so it is deleted here
    // explicitly.
    delete insertionLine_.data();
}

// MARK: Pure boxes

QPainterPath TaskRowView::rowShape(const QRectF& rect)
{
    return ContinuousShape::roundedRect(rect, kCornerRadius);
}

qint64 TaskRowView::taskIdPassed(const TaskItem& task)
{
    // A task without an id passes -1 to every action and to the dragging comparison.
    return task.id.value_or(-1);
}

std::optional<QString> TaskRowView::lengthCaption(const TaskItem& task)
{
    if (!task.durationMinutes) {
        return std::nullopt;
    }
    return TitleParser::formatMinutes(static_cast<int>(*task.durationMinutes));
}

std::optional<QString> TaskRowView::reminderCaption(const TaskItem& task)
{
    if (!task.scheduledMinute) {
        return std::nullopt;
    }
    return TitleParser::formatMinuteOfDay(static_cast<int>(*task.scheduledMinute));
}

TaskRowView::Layout TaskRowView::layout(const Fields& fields, double width, const TextMeasurer& measurer)
{
    const QFont& font = TaskFont::font();
    const double line = TextLine::height(measurer, font);
    // Tick and controls share one centre line, sized by the larger symbol.
    const double symbolSide = std::max(kTickSide, kControlSide);
    // The symbols sit on the middle of the first line of text; a line lower
    // than the symbols moves down so both fit inside the margins.
    const double firstLineTop = kVerticalMargin + std::max(0.0, (symbolSide - line) / 2);
    const double centreY = firstLineTop + line / 2;

    Layout result;
    result.tick = QRectF(kHorizontalMargin, centreY - kTickSide / 2, kTickSide, kTickSide);

    // The controls keep their place whether they show or not, so the title
    // does not reflow under the pointer.
    double right = width - kHorizontalMargin;
    result.deleteControl = QRectF(right - kControlSide, centreY - kControlSide / 2, kControlSide, kControlSide);
    right = result.deleteControl.left();
    // Move-up appears only for an open task that is not first, pulling the title's right edge in
    // by one control and one spacing.
    if (fields.index > 0 && !fields.task.isDone()) {
        right -= kSpacing;
        result.moveUp = QRectF(right - kControlSide, centreY - kControlSide / 2, kControlSide, kControlSide);
        right = result.moveUp->left();
    }

    const double areaLeft = result.tick.right() + kSpacing;
    // The title area runs from one spacing past the tick to one spacing before the leftmost
    // control, never negative.
    const double areaWidth = std::max(0.0, right - kSpacing - areaLeft);
    double areaHeight = line;
    if (!fields.isEditing) {
        const std::optional<QString> length = lengthCaption(fields.task);
        const std::optional<QString> reminder = reminderCaption(fields.task);
        const double lengthWidth = length ? measurer.width(*length, font) : 0;
        const double reminderWidth = reminder ? measurer.width(*reminder, font) : 0;
        // Each present caption costs its width plus one caption spacing; a 30-pt length and a
        // 40-pt reminder with spacing s take 70 + 2s.
        const double captionsWidth = (length ? kCaptionSpacing + lengthWidth : 0)
            + (reminder ? kCaptionSpacing + reminderWidth : 0);
        // The captions keep their width; the title wraps in what is left, up
        // to a bounded number of lines whatever its length.
        const double titleRoom = std::max(0.0, areaWidth - captionsWidth);
        const QString title = TitleTruncator::wrappable(fields.task.title, titleRoom);
        const double idealWidth = measurer.width(title, font);
        const double titleHeight = std::min(
            measurer.wrappedHeight(title, font, titleRoom), TitleTruncator::maximumWrappedHeight(line));
        // paintEvent uses this to choose clipped wrapped drawing over single-line drawing.
        result.titleWraps = idealWidth > titleRoom;
        // The title box is only as wide as its text, so captions follow straight after a short
        // title instead of at the area's right edge.
        result.title = QRectF(areaLeft, firstLineTop, std::min(idealWidth, titleRoom), titleHeight);
        double x = result.title.right();
        if (length) {
            x += kCaptionSpacing;
            result.lengthCaption = QRectF(x, firstLineTop, lengthWidth, line);
            x += lengthWidth;
        }
        if (reminder) {
            x += kCaptionSpacing;
            result.reminderCaption = QRectF(x, firstLineTop, reminderWidth, line);
        }
        areaHeight = std::max(line, titleHeight);
    } else {
        // While editing there are no captions and the title box spans the whole area, one line
        // high, for the line edit.
        result.title = QRectF(areaLeft, firstLineTop, areaWidth, line);
    }
    result.titleArea = QRectF(areaLeft, firstLineTop, areaWidth, areaHeight);
    // Height reaches whichever ends lower, the text or the centred symbols: with a 17-pt line and
    // 20-pt symbols the first line starts 1.5 below the margin and the centre 10 below it, so the
    // symbols (20) outreach one line (18.5) and a one-line row is 20 plus both margins.
    const double contentBottom = std::max(firstLineTop + areaHeight, centreY + symbolSide / 2);
    result.height = contentBottom + kVerticalMargin;
    return result;
}

QSizeF TaskRowView::fittingSize(const Fields& fields, double width, const TextMeasurer& measurer)
{
    return QSizeF(width, layout(fields, width, measurer).height);
}

QColor TaskRowView::rowFill(const Fields& fields, bool hovered, const Palette& palette)
{
    const std::optional<qint64>& dragging = fields.draggingID.get();
    const bool dragged = dragging && *dragging == taskIdPassed(fields.task);
    QColor fill(0, 0, 0, 0);
    // Flashing outranks current, hover and drag; a row with none of these stays transparent.
    if (fields.isFlashing) {
        fill = palette.raised;
    } else if (fields.isCurrent || hovered || dragged) {
        fill = palette.row;
    }
    // A dragged row passes over the others: it is lifted out of the panel
    // with the panel's own background under its tint, so no title shows
    // through it.
    return dragged ? composited(fill, palette.fill) : fill;
}

QColor TaskRowView::composited(const QColor& top, const QColor& bottom)
{
    const QColor a = top.toRgb();
    const QColor b = bottom.toRgb();
    // Source-over alpha, aT + aB(1 − aT): a half-transparent tint over an opaque background gives
    // 0.5 + 1 × 0.5 = 1, an opaque result.
    const double alpha = a.alphaF() + b.alphaF() * (1 - a.alphaF());
    if (alpha <= 0) {
        return QColor(0, 0, 0, 0);
    }
    const auto channel = [&](double x, double y) {
        // Each channel is weighted by its layer's share of the alpha, then divided by the total to
        // give an unpremultiplied colour.
        return static_cast<float>((x * a.alphaF() + y * b.alphaF() * (1 - a.alphaF())) / alpha);
    };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
        channel(a.blueF(), b.blueF()), static_cast<float>(alpha));
}

int TaskRowView::targetIndex(double distance, int index, int openCount, double rowHeight)
{
    // One step is a row plus the gap between rows; zero or negative steps never move the row.
    const double step = rowHeight + kRowGap;
    // std::round takes halves away from zero: 13 of 26 is one row, -13 minus one.
    const double moved = step > 0 ? std::round(distance / step) : 0;
    const double candidate = index + moved;
    const int last = std::max(openCount - 1, 0);
    // Clamped to the open rows: with 5 open, index 3 moved down 3 steps gives 6 and lands on 4;
    // with none open the result is 0.
    return static_cast<int>(std::clamp(candidate, 0.0, static_cast<double>(last)));
}

std::optional<int> TaskRowView::dropIndexFor(int target, int index)
{
    // No move, no drop line; otherwise index 2 to target 4 gives 5, after row 4, and index 2 to
    // target 0 gives 0.
    if (target == index) {
        return std::nullopt;
    }
    // Moving up the task lands before row `target`; moving down, after it.
    return target < index ? target : target + 1;
}

// MARK: Fields and state

void TaskRowView::setFields(const Fields& fields)
{
    const Fields old = fields_;
    fields_ = fields;
    // The shared values are checked before equality because the early return below would otherwise
    // leave the subscriptions on the old values.
    if (!(old.dropIndex == fields.dropIndex) || !(old.draggingID == fields.draggingID)) {
        bindShared();
    }
    if (old == fields) {
        return;
    }
    // Only changes of isEditing open or close the field, so repeated updates with the same flag
    // keep the editor and its text.
    if (!old.isEditing && fields.isEditing) {
        openEditor();
    } else if (old.isEditing && !fields.isEditing) {
        closeEditor();
    }
    refreshFill();
    refreshOffset();
    updateInsertionLine();
    if (editorOpen_ && editor_ != nullptr) {
        styleEditor();
    }
    updateGeometry();
    update();
}

void TaskRowView::bindShared()
{
    // A drop index change moves this row's insertion line; a dragging change re-tints and
    // re-offsets this row even when another row is the one dragged.
    dropIndexSubscription_ = fields_.dropIndex.subscribe([this] { updateInsertionLine(); });
    draggingSubscription_ = fields_.draggingID.subscribe([this] {
        refreshFill();
        refreshOffset();
        update();
    });
}

double TaskRowView::rowHeight() const
{
    // Before the first resize the widget's height is not real, so drag steps use a fixed initial
    // height.
    return testAttribute(Qt::WA_Resized) ? height() : kInitialRowHeight;
}

bool TaskRowView::isDragged() const
{
    const std::optional<qint64>& dragging = fields_.draggingID.get();
    return dragging && *dragging == taskIdPassed(fields_.task);
}

QLineEdit* TaskRowView::editor() const
{
    // Null while closed although the QLineEdit is kept for reuse.
    return editorOpen_ ? editor_ : nullptr;
}

QString TaskRowView::draft() const
{
    // Reads the kept editor whether open or not; save relies on this after editorOpen_ has been
    // cleared.
    return editor_ != nullptr ? editor_->text() : QString();
}

TaskRowView::Layout TaskRowView::currentLayout() const
{
    return layout(fields_, width(), context_.measurer);
}

QSize TaskRowView::sizeHint() const
{
    // A row never resized reports a 280-pt width so the list has a height to start from.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : kDefaultWidth;
    return QSize(width, heightForWidth(width));
}

int TaskRowView::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(fittingSize(fields_, width, context_.measurer).height()));
}

void TaskRowView::setHovered(bool hovered)
{
    if (isHovered_ == hovered) {
        return;
    }
    isHovered_ = hovered;
    refreshFill();
    update();
}

void TaskRowView::refreshFill()
{
    // fill_ gets a new target; paintEvent draws its presented colour.
    fill_.set(rowFill(fields_, isHovered_, PaletteEnvironment::palette(this)));
}

// MARK: Painting

void TaskRowView::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    // A palette set above us since the last change: show it at once.
    const QColor wantedFill = rowFill(fields_, isHovered_, palette);
    if (wantedFill != fill_.target()) {
        fill_.jump(wantedFill);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = fill_.presented();
    if (fill.alpha() > 0) {
        // The fill follows the rounded shape and is skipped when fully transparent.
        painter.fillPath(rowShape(QRectF(rect())), fill);
    }

    if (editorOpen_) {
        // The editor's colours are refreshed each paint so a palette change reaches the line edit
        // too.
        styleEditor();
    }
    const Layout boxes = currentLayout();
    const bool done = fields_.task.isDone();
    const QColor foreground = done ? palette.muted : palette.ink;
    drawSymbol(painter, done ? Symbol::checkmarkCircleFill : Symbol::circle, boxes.tick, foreground, kSymbolWeight);

    // The line edit shows the text while editing, so neither title nor captions are drawn beneath
    // it.
    if (!fields_.isEditing) {
        QFont titleFont = TaskFont::font();
        titleFont.setStrikeOut(done);
        painter.setPen(foreground);
        const QString title = TitleTruncator::wrappable(fields_.task.title, boxes.title.width());
        if (boxes.titleWraps) {
            // A title of more lines than a row takes shows its first ones.
            painter.save();
            // Widened a pixel each side so antialiased glyph edges survive, while lines below the
            // capped height are cut off.
            painter.setClipRect(boxes.title.adjusted(-1, 0, 1, 0));
            drawWrappedText(painter, title, titleFont, boxes.title.topLeft(), boxes.title.width());
            painter.restore();
        } else {
            drawSingleLineText(painter, title, titleFont, boxes.title.topLeft());
        }

        painter.setPen(palette.muted);
        // A caption is drawn only when both its text and its layout box exist.
        for (const auto& [caption, box] : {std::pair{lengthCaption(fields_.task), boxes.lengthCaption},
                 std::pair{reminderCaption(fields_.task), boxes.reminderCaption}}) {
            if (caption && box) {
                drawSingleLineText(painter, *caption, TaskFont::font(), box->topLeft());
            }
        }
    }

    if (controlsShown()) {
        const auto symbolBox = [](const QRectF& control) {
            return QRectF(control.center().x() - kControlSymbolSide / 2, control.center().y() - kControlSymbolSide / 2,
                kControlSymbolSide, kControlSymbolSide);
        };
        if (boxes.moveUp) {
            drawSymbol(painter, Symbol::arrowUp, symbolBox(*boxes.moveUp), palette.muted, kSymbolWeight);
        }
        drawSymbol(painter, Symbol::xmark, symbolBox(boxes.deleteControl), palette.muted, kSymbolWeight);
    }
}

// MARK: Pointer

TaskRowView::Region TaskRowView::regionAt(const QPointF& point) const
{
    // Order settles overlaps: the tick first, then the controls, then the title area.
    const Layout boxes = currentLayout();
    if (boxes.tick.contains(point)) {
        return Region::tick;
    }
    // Hidden controls take no presses, matching what paintEvent shows.
    if (controlsShown()) {
        if (boxes.moveUp && boxes.moveUp->contains(point)) {
            return Region::moveUp;
        }
        if (boxes.deleteControl.contains(point)) {
            return Region::deleteControl;
        }
    }
    // While editing the title area belongs to the line edit and yields no title region.
    if (!fields_.isEditing && boxes.titleArea.contains(point)) {
        return Region::title;
    }
    return Region::none;
}

void TaskRowView::mousePressEvent(QMouseEvent* event)
{
    // Presses outside the rounded corners are ignored and reach the widget beneath.
    if (event->button() != Qt::LeftButton || !rowShape(QRectF(rect())).contains(event->position())) {
        event->ignore();
        return;
    }
    setHovered(true);
    pressed_ = true;
    // Release acts only when it lands in this same region.
    pressedRegion_ = regionAt(event->position());
    pressGlobalPoint_ = event->globalPosition();
    dragRecognized_ = false;
    event->accept();
}

void TaskRowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        setHovered(rowShape(QRectF(rect())).contains(event->position()));
        return;
    }
    const QPointF moved = event->globalPosition() - pressGlobalPoint_;
    // Once the pointer is kMinimumDragDistance from the press, the gesture stays a drag until
    // release, even if it comes back.
    if (!dragRecognized_ && std::hypot(moved.x(), moved.y()) >= kMinimumDragDistance) {
        dragRecognized_ = true;
    }
    if (dragRecognized_) {
        dragChanged(event->globalPosition());
    }
    event->accept();
}

void TaskRowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    event->accept();
    // A drag never also counts as a click.
    if (dragRecognized_) {
        dragRecognized_ = false;
        dragFinished(event->globalPosition());
        return;
    }
    const Region region = regionAt(event->position());
    // Pressing one control and releasing on another, or on no region, does nothing.
    if (region != pressedRegion_) {
        return;
    }
    // A copy: the call may hand the row new fields (and new actions) at once.
    const PanelActions actions = fields_.actions;
    const qint64 id = taskIdPassed(fields_.task);
    switch (region) {
    case Region::tick:
        actions.setDone(id, !fields_.task.isDone());
        break;
    case Region::title:
        actions.setEditing(EditTarget::task(id));
        break;
    case Region::moveUp:
        // Move-up asks for the slot one above the current index.
        actions.move(id, fields_.index - 1);
        break;
    case Region::deleteControl:
        actions.deleteTask(id);
        break;
    case Region::none:
        break;
    }
}

void TaskRowView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Hover follows the rounded shape, so the corners outside it do not light the row.
    setHovered(rowShape(QRectF(rect())).contains(event->position()));
}

void TaskRowView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool TaskRowView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Layout boxes = currentLayout();
        // Only visible controls give tips, since regionAt already checks controlsShown.
        const Region region = regionAt(help->pos());
        if (region == Region::moveUp && boxes.moveUp) {
            QToolTip::showText(help->globalPos(), kMoveUpTooltip, this, boxes.moveUp->toAlignedRect());
        } else if (region == Region::deleteControl) {
            QToolTip::showText(help->globalPos(), kDeleteTooltip, this, boxes.deleteControl.toAlignedRect());
        } else {
            QToolTip::hideText();
            // Anywhere else a showing tip is hidden; the event is reported handled so QWidget does
            // not show a tip of its own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// MARK: In-place editing

void TaskRowView::openEditor()
{
    // The line edit is made once and reused for every later edit.
    if (editor_ == nullptr) {
        editor_ = new QLineEdit(this);
        editor_->setFrame(false);
        editor_->setTextMargins(0, 0, 0, 0);
        editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
        editor_->setFont(TaskFont::font());
        TitleField::takeWholeText(*editor_);
        // The row watches the editor's keys to catch Escape before the line edit does.
        editor_->installEventFilter(this);
        connect(editor_, &QLineEdit::returnPressed, this, [this] { returnPressed(); });
    }
    // The opening text is kept so save can tell an untouched field from typing.
    openedText_ = editableText(fields_.task);
    cancelled_ = false;
    editor_->setText(openedText_);
    styleEditor();
    // Set before placing, so resizeEvent keeps repositioning the open editor.
    editorOpen_ = true;
    placeEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
}

void TaskRowView::closeEditor()
{
    if (!editorOpen_) {
        return;
    }
    // Cleared before save; save still reads the text through draft from the kept editor.
    editorOpen_ = false;
    save();
    editor_->clearFocus();
    editor_->hide();
}

void TaskRowView::placeEditor()
{
    const QRectF area = currentLayout().titleArea;
    const double line = TextLine::height(context_.measurer, TaskFont::font());
    // One line high at the title area's top, shifted left and widened by the edit's text margin.
    editor_->setGeometry(
        QRectF(area.x() - kEditorTextMargin, area.y(), area.width() + kEditorTextMargin, line).toAlignedRect());
}

void TaskRowView::styleEditor()
{
    const Palette palette = PaletteEnvironment::palette(this);
    const QColor foreground = fields_.task.isDone() ? palette.muted : palette.ink;
    QPalette colours = editor_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, foreground);
    // The base is transparent so the row fill shows through; the selection is ink at twice the
    // raised opacity.
    colours.setColor(QPalette::Highlight, withOpacity(palette.ink, Palette::kRaisedOpacity * 2));
    colours.setColor(QPalette::HighlightedText, foreground);
    editor_->setPalette(colours);
}

void TaskRowView::save()
{
    const QString trimmed = trimmedWhitespaceAndNewlines(draft());
    // After Escape, or with only whitespace typed, nothing is renamed.
    if (cancelled_ || trimmed.isEmpty()) {
        return;
    }
    // Only the user's typing renames: an untouched field must not undo what
    // reached the task while it was open (an undo, "+10m").
    if (trimmed == openedText_ || trimmed == editableText(fields_.task)) {
        return;
    }
    // One turn later, never inside the update that took the field away.
    context_.queue.async(
        [rename = fields_.actions.rename, id = taskIdPassed(fields_.task), trimmed] { rename(id, trimmed); });
}

void TaskRowView::returnPressed()
{
    // Copied first, since the call may hand the row new fields and replace the closure; ending
    // editing turns isEditing off, and closeEditor then saves.
    const auto setEditing = fields_.actions.setEditing;
    setEditing(std::nullopt);
}

void TaskRowView::escapePressed()
{
    // Marked before editing ends, so the save that follows discards the draft.
    cancelled_ = true;
    const auto setEditing = fields_.actions.setEditing;
    setEditing(std::nullopt);
}

bool TaskRowView::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is also claimed at ShortcutOverride so no shortcut takes it first; the cancel runs
    // only on the key press itself.
    if (watched == editor_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                escapePressed();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// MARK: Reordering

double TaskRowView::scrolledDistance() const
{
    // Distance the auto-scroller scrolled during the drag counts toward it, so a row can travel
    // past the visible rows.
    return scroller_ ? scroller_->scrolledDuringDrag() : 0.0;
}

void TaskRowView::dragChanged(const QPointF& globalPoint)
{
    // Done rows never start a reorder; reorderActive_ stays off, so their release does nothing
    // either.
    if (fields_.task.isDone()) {
        return;
    }
    const qint64 id = taskIdPassed(fields_.task);
    // The first drag step finds a scroller, listens to its scrolling, claims the shared dragging
    // id and tells the controller reordering began.
    if (!reorderActive_) {
        reorderActive_ = true;
        scroller_ = DragAutoScroller::find(this);
        if (scroller_) {
            scrolledSubscription_ = scroller_->subscribeScrolledDuringDrag([this] {
                if (isDragged()) {
                    updateDropIndex();
                }
                refreshOffset();
            });
        }
        // Drawn above its neighbours while it moves over them.
        raise();
        fields_.draggingID.set(id);
        const auto setReordering = fields_.actions.setReordering;
        setReordering(true);
    } else if (fields_.draggingID.get() != std::optional<qint64>(id)) {
        fields_.draggingID.set(id);
    }
    // Only the vertical distance from the press counts.
    dragOffset_ = globalPoint.y() - pressGlobalPoint_.y();
    if (scroller_) {
        // The scroller's frame is in window coordinates; so is its pointer.
        scroller_->dragMoved(window()->mapFromGlobal(globalPoint).y());
    }
    updateDropIndex();
    refreshOffset();
}

void TaskRowView::dragFinished(const QPointF& globalPoint)
{
    // A drag on a done row never started anything.
    if (!reorderActive_) {
        return;
    }
    const PanelActions actions = fields_.actions;
    const qint64 id = taskIdPassed(fields_.task);
    const int index = fields_.index;
    // A task finished while it was dragged stays where the day put it.
    const bool stillOpen = !fields_.task.isDone();
    dragOffset_ = globalPoint.y() - pressGlobalPoint_.y();
    // The scrolled distance counts before the scroller forgets it.
    const int target = targetIndex(dragOffset_ + scrolledDistance(), index, fields_.openCount, rowHeight());

    // The scroller is copied and the member cleared before the animated block, which tells the
    // copy the drag ended.
    const QPointer<DragAutoScroller> scroller = scroller_;
    scrolledSubscription_.reset();
    scroller_ = nullptr;
    reorderActive_ = false;
    // Inside the spring the shared values clear and the offset returns to zero, so this row and
    // its neighbours glide home; the move is issued in the same block.
    withAnimation(dropSpring(), [&] {
        if (scroller) {
            scroller->dragEnded();
        }
        fields_.dropIndex.set(std::nullopt);
        fields_.draggingID.set(std::nullopt);
        dragOffset_ = 0;
        refreshOffset();
        // No move when the target is the row's own index or the task was finished during the drag.
        if (stillOpen && target != index) {
            actions.move(id, target);
        }
    });
    // Reordering ends after the animated block, through the copied actions.
    actions.setReordering(false);
}

void TaskRowView::abandonReorder()
{
    // Press state resets even with no reorder, so no stale press acts on a later release.
    pressed_ = false;
    dragRecognized_ = false;
    if (!reorderActive_) {
        return;
    }
    reorderActive_ = false;
    scrolledSubscription_.reset();
    if (scroller_) {
        scroller_->dragEnded();
    }
    scroller_ = nullptr;
    fields_.dropIndex.set(std::nullopt);
    // The shared id is cleared only when this row holds it, leaving another row's drag alone.
    if (isDragged()) {
        fields_.draggingID.set(std::nullopt);
    }
    dragOffset_ = 0;
    // A jump rather than an animation: the row is hiding or going away.
    presentedOffset_.jump(0);
    // One turn later: the row hides or goes inside someone else's update, and
    // the controller must not be re-entered from there. The drag still ends.
    context_.queue.async([setReordering = fields_.actions.setReordering] { setReordering(false); });
}

void TaskRowView::updateDropIndex()
{
    const int target = targetIndex(dragOffset_ + scrolledDistance(), fields_.index, fields_.openCount, rowHeight());
    fields_.dropIndex.set(dropIndexFor(target, fields_.index));
}

void TaskRowView::refreshOffset()
{
    // Only the dragged row is offset; every other row returns to 0.
    presentedOffset_.set(isDragged() ? dragOffset_ + scrolledDistance() : 0.0);
}

void TaskRowView::applyOffset()
{
    // Rounded to whole pixels; an unchanged pixel offset skips the move.
    const int wanted = static_cast<int>(std::lround(presentedOffset_.presented()));
    if (wanted == appliedOffset_) {
        return;
    }
    // The layout place is pos minus the offset already applied: a row laid out at y 100 with 12
    // applied sits at 112, and a new offset of 20 moves it to 120.
    const QPoint layoutPos = pos() - QPoint(0, appliedOffset_);
    appliedOffset_ = wanted;
    // Tells moveEvent this move is the row's own, not the list's.
    applyingOffset_ = true;
    move(layoutPos + QPoint(0, wanted));
    applyingOffset_ = false;
}

void TaskRowView::updateInsertionLine()
{
    QWidget* const parent = parentWidget();
    const std::optional<int>& drop = fields_.dropIndex.get();
    // Every row draws the line above itself for its own index, and only the last row draws one
    // below, since no row follows it: drop index 3 lights row 3's top, and with 4 rows index 4
    // lights row 3's bottom.
    const bool above = drop && *drop == fields_.index;
    const bool below = fields_.isLast && drop && *drop == fields_.index + 1;
    if (parent == nullptr || isHidden() || !(above || below)) {
        if (insertionLine_) {
            insertionLine_->hide();
        }
        return;
    }
    if (!insertionLine_) {
        insertionLine_ = new InsertionLine(parent);
    }
    const QRect row = geometry();
    const int inset = static_cast<int>(kInsertionLineInset);
    const int thickness = static_cast<int>(kInsertionLineHeight);
    // Above, the line ends just over the row's top; below, it starts at bottom() + 1, the first
    // pixel under the row, as QRect's bottom is its last row of pixels.
    const int y = above ? row.top() - thickness : row.bottom() + 1;
    insertionLine_->setGeometry(row.left() + inset, y, std::max(0, row.width() - 2 * inset), thickness);
    // Under every row: it fills a gap no row covers, and the dragged row
    // passes over it.
    insertionLine_->lower();
    insertionLine_->show();
    insertionLine_->update();
}

std::optional<QRect> TaskRowView::insertionLineGeometry() const
{
    if (!insertionLine_ || insertionLine_->isHidden()) {
        return std::nullopt;
    }
    return insertionLine_->geometry();
}

// MARK: Geometry and visibility

void TaskRowView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!applyingOffset_) {
        // The list placed the row: that place carries no offset yet.
        const int oldLayoutY = event->oldPos().y() - appliedOffset_;
        // How far the list moved the row's slot: old layout y minus new.
        const int shift = oldLayoutY - pos().y();
        appliedOffset_ = 0;
        if (presentedOffset_.isAnimating() && !isDragged() && shift != 0) {
            // The list carried out a drop while the row springs home: glide on
            // from where the row is drawn instead of jumping with its slot.
            presentedOffset_.jump(presentedOffset_.presented() + shift);
            withAnimation(dropSpring(), [&] { presentedOffset_.set(0.0); });
        }
        // The current presented offset is reapplied on top of the new slot.
        applyOffset();
    }
    updateInsertionLine();
}

void TaskRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The editor follows the new width.
    if (editorOpen_) {
        placeEditor();
    }
    updateInsertionLine();
}

void TaskRowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again while still being edited: the field comes back afresh.
    if (fields_.isEditing && !editorOpen_) {
        openEditor();
    }
    updateInsertionLine();
}

void TaskRowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hides the window system causes keep the edit and the drag.
    if (event->spontaneous()) {
        return;
    }
    // No release reaches a hidden row: its drag ends here.
    abandonReorder();
    // Closing saves whatever was typed.
    closeEditor();
    setHovered(false);
    if (insertionLine_) {
        insertionLine_->hide();
    }
}

void TaskRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // The line lives on the parent; the next one is made on the new parent.
        delete insertionLine_.data();
        // Makes a line on the new parent if a drop still targets this row.
        updateInsertionLine();
    }
}

} // namespace brindo

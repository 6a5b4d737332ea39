#include "app/Overlay/Panels/ExpandedPanelView.h"

#include "app/Overlay/Rows/AddTaskRow.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Views/KeyedRows.h"
#include "app/Overlay/Rows/LeftoverRowView.h"
#include "app/Overlay/Rows/LeftoverSection.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/ProgressRing.h"
#include "app/Overlay/Views/Retire.h"
#include "app/Overlay/Views/SwatchRow.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Overlay/Views/ThinScrollView.h"
#include "platform/Animation/Animated.h"
#include "platform/Text/WrappedText.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace brindo {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::max();
// A natural height is rounded up to a whole point before the window is sized
// from it; anything within this of the height given counts as fitting.
constexpr double kFitTolerance = 0.5;

// A section fades through an opacity effect only while it is see-through, so a
// settled section costs nothing.
void applyOpacity(QWidget* view, double opacity)
{
    if (view == nullptr) {
        return;
    }
    if (opacity >= 1) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

} // namespace

// The rows of the day's own tasks, 2 points apart, then the leftovers box.
// Clicks in the gaps are not the list's: they reach the panel's background.
class ExpandedPanelView::TaskList final : public QWidget {
public:
    TaskList(const ViewContext& context, const ExpandedPanelView& panel)
        : context_(context)
        , panel_(panel)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The pointer in the gaps between rows is seen too.
        setMouseTracking(true);
        sectionOpacity_.onChange = [this] { applyOpacity(section_, sectionOpacity_.presented()); };
        leavingOpacity_.onChange = [this] {
            applyOpacity(leavingSection_, leavingOpacity_.presented());
            if (!leavingOpacity_.isAnimating() && leavingOpacity_.presented() <= 0) {
                retire(leavingSection_);
            }
        };
    }

    ~TaskList() override
    {
        sectionOpacity_.onChange = [] {};
        leavingOpacity_.onChange = [] {};
    }

    void refresh()
    {
        const Fields& fields = panel_.fields();
        std::vector<TaskRowView::Fields> wanted = rowFields(fields);
        std::vector<qint64> keys;
        for (size_t i = 0; i < wanted.size(); ++i) {
            wanted[i].dropIndex = panel_.dropIndex();
            wanted[i].draggingID = panel_.draggingID();
            keys.push_back(KeyedRows<TaskRowView>::key(wanted[i].task, i));
        }
        rows_.rebuild(
            keys,
            [&](size_t i) {
                auto* row = new TaskRowView(context_, wanted[i], this);
                row->installEventFilter(this);
                row->show();
                return row;
            },
            [&](TaskRowView& row, size_t i) { row.setFields(wanted[i]); });
        refreshSection(fields);
        place();
        updateGeometry();
    }

    std::vector<TaskRowView*> rows() const { return rows_.views(); }

    // The panel's fields are unchanged but for their actions.
    void passActions()
    {
        const Fields& fields = panel_.fields();
        for (TaskRowView* row : rows_.views()) {
            if (row != nullptr) {
                TaskRowView::Fields rowFields = row->fields();
                rowFields.actions = fields.actions;
                row->setFields(rowFields);
            }
        }
        if (section_) {
            section_->setFields({fields.state, fields.leftoversOpen, fields.actions});
        }
    }

    LeftoverSection* section() const { return section_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return static_cast<int>(std::ceil(listHeight(panel_.fields(), width, context_.measurer)));
    }
    QSize sizeHint() const override
    {
        const int width = std::max(this->width(), 1);
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    // Scrolled: other rows now lie under the pointer.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        followPointer();
    }

    bool event(QEvent* event) override
    {
        notePointer(*this, *event);
        return QWidget::event(event);
    }

    // The task rows, the leftovers box and its rows.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* row = qobject_cast<TaskRowView*>(watched); row != nullptr && event->type() == QEvent::Move) {
            // A row springing home after a drop moves on its own.
            if (!placing_) {
                followPointer();
            }
        } else if (auto* view = qobject_cast<QWidget*>(watched)) {
            notePointer(*view, *event);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void refreshSection(const Fields& fields)
    {
        const bool shows = showsLeftovers(fields);
        if (shows && !section_) {
            retire(leavingSection_);
            section_ = new LeftoverSection(context_, this);
            // The pointer on the box's header and between its rows is seen too.
            section_->setMouseTracking(true);
            section_->installEventFilter(this);
            section_->show();
            sectionOpacity_.jump(0);
            sectionOpacity_.set(1);
            applyOpacity(section_, sectionOpacity_.presented());
        } else if (!shows && section_) {
            retire(leavingSection_);
            leavingSection_ = section_;
            section_ = nullptr;
            // A box on its way out has no row under the pointer.
            for (LeftoverRowView* row : leavingSection_->rowViews()) {
                if (row != nullptr) {
                    row->setPointerOver(false);
                }
            }
            // It fades where it stood while the list closes up; outside an
            // animation the fade ends at once, and the section with it.
            const std::vector<TaskRowView*> rows = rows_.views();
            leavingSection_->stackUnder(rows.empty() ? nullptr : rows.front());
            leavingOpacity_.jump(1);
            leavingOpacity_.set(0);
        }
        if (section_) {
            section_->setFields({fields.state, fields.leftoversOpen, fields.actions});
            // New rows get the filter; a row kept from before has it once
            // however often it is given.
            for (LeftoverRowView* row : section_->rowViews()) {
                if (row != nullptr) {
                    row->installEventFilter(this);
                }
            }
        }
    }

    // The pointer as the list, one of its rows, the leftovers box or one of
    // the box's rows heard of it. Qt sends the enter, leave and moves to the
    // widget it thinks is under the pointer, and does not think again when
    // rows move under a still pointer: after a move up or a leftover let go
    // the row that went away still hears the leave, and the row that came
    // under the pointer hears nothing. So every row's hover, task or
    // leftover, is settled here, from the one place the pointer is, and never
    // left to a row alone.
    void notePointer(QWidget& from, const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::Enter:
            pointer_ = static_cast<const QEnterEvent&>(event).globalPosition();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            pointer_ = static_cast<const QMouseEvent&>(event).globalPosition();
            break;
        case QEvent::Leave:
            // Qt tells a row it hides from under the pointer that the pointer
            // left it; the pointer has not moved.
            if (!from.isVisible()) {
                return;
            }
            // Left whichever row Qt thought it was on: if it is on another,
            // that row's enter follows at once.
            pointer_.reset();
            break;
        default:
            return;
        }
        followPointer();
    }

    // Exactly one row, a task row or a leftover, shows its hover: the one a
    // press holds, else the topmost under the pointer; none once the pointer
    // has left, or where the scroll container hides the list.
    void followPointer()
    {
        const std::vector<TaskRowView*> rows = rows_.views();
        const std::vector<LeftoverRowView*> leftovers =
            section_ ? section_->rowViews() : std::vector<LeftoverRowView*>();
        QWidget* under = nullptr;
        const auto takeHeld = [&](auto* row) {
            if (row != nullptr && row->isVisible() && row->isHeld()) {
                under = row;
            }
        };
        std::for_each(rows.begin(), rows.end(), takeHeld);
        std::for_each(leftovers.begin(), leftovers.end(), takeHeld);
        if (under == nullptr && pointer_ && shownRect().contains(mapFromGlobal(*pointer_).toPoint())) {
            // Both kinds of row take the pointer within the same shape.
            const auto holdsPointer = [&](QWidget* row) {
                return row != nullptr && row->isVisible()
                    && TaskRowView::rowShape(QRectF(row->rect())).contains(row->mapFromGlobal(*pointer_));
            };
            const QObjectList& stacked = children();
            for (auto it = stacked.rbegin(); it != stacked.rend() && under == nullptr; ++it) {
                if (*it == section_) {
                    const auto found = std::find_if(leftovers.begin(), leftovers.end(), holdsPointer);
                    under = found == leftovers.end() ? nullptr : *found;
                } else if (auto* row = qobject_cast<TaskRowView*>(*it);
                           std::find(rows.begin(), rows.end(), row) != rows.end() && holdsPointer(row)) {
                    under = row;
                }
            }
        }
        const auto settle = [&](auto* row) {
            if (row != nullptr) {
                row->setPointerOver(row == under);
            }
        };
        std::for_each(rows.begin(), rows.end(), settle);
        std::for_each(leftovers.begin(), leftovers.end(), settle);
    }

    // The part of the list that shows: all of it, or what the scroll
    // container's viewport leaves.
    QRect shownRect() const
    {
        const QWidget* holder = parentWidget();
        return holder == nullptr ? rect() : rect() & QRect(mapFrom(holder, QPoint(0, 0)), holder->size());
    }

    // Stacks the rows, then settles the hover: rows moved under a still
    // pointer hear nothing from Qt.
    void place()
    {
        placing_ = true;
        const int width = this->width();
        int y = 0;
        for (TaskRowView* row : rows_.views()) {
            if (row == nullptr) {
                continue;
            }
            const int height = row->heightForWidth(width);
            row->setGeometry(0, y, width, height);
            y += height + static_cast<int>(TaskRowView::kRowGap);
        }
        if (section_) {
            section_->setGeometry(0, y, width, section_->heightForWidth(width));
        }
        placing_ = false;
        followPointer();
    }

    ViewContext context_;
    const ExpandedPanelView& panel_;
    KeyedRows<TaskRowView> rows_;
    QPointer<LeftoverSection> section_;
    QPointer<LeftoverSection> leavingSection_;
    Animated<double> sectionOpacity_{1.0};
    Animated<double> leavingOpacity_{1.0};
    // Where the pointer is, in global coordinates, while it is over the list.
    std::optional<QPointF> pointer_;
    bool placing_ = false;
};

bool ExpandedPanelView::Fields::operator==(const Fields& other) const
{
    return state == other.state && editing == other.editing && flashingIDs == other.flashingIDs
        && addWarning == other.addWarning && leftoversOpen == other.leftoversOpen
        && leftoversHidden == other.leftoversHidden && colorway == other.colorway && inNotch == other.inNotch;
}

ExpandedPanelView::ExpandedPanelView(const ViewContext& context, QWidget* parent)
    : ClickableView(parent)
    , context_(context)
    , ring_(new ProgressRing(this))
    , addRow_(new AddTaskRow(context, this))
    , swatches_(new SwatchRow(this))
{
    relayout(true);
}

ExpandedPanelView::~ExpandedPanelView()
{
    // The rows end their drags while the panel's bindings are still here.
    delete container_.data();
}

void ExpandedPanelView::setFields(const Fields& fields)
{
    const bool same = fields == fields_;
    fields_ = fields;
    if (same) {
        // Nothing shown changed: the parts only hear of the latest actions,
        // and nothing is laid out again unless the size is new (a hidden
        // panel hears of its size only when shown).
        list_->passActions();
        addRow_->setFields({isEditingNewTask(fields_), fields_.actions});
        swatches_->setFields({fields_.colorway, fields_.inNotch, fields_.actions.setColorway});
        if (size() != laidOutSize_) {
            relayout(true);
        }
        return;
    }
    setAccessibleName(titleText() + QStringLiteral(", ") + countLine(fields.state));
    updateGeometry();
    rowsStale_ = true;
    relayout(false);
}

void ExpandedPanelView::setAddShortcutText(std::function<std::optional<QString>()> text)
{
    addRow_->addShortcutText = std::move(text);
    addRow_->update();
}

const QFont& ExpandedPanelView::font()
{
    return GhostView::taskFont();
}

QFont ExpandedPanelView::titleFont()
{
    QFont title = GhostView::taskFont();
    title.setPixelSize(kTitlePixelSize);
    return title;
}

QFont ExpandedPanelView::warningFont()
{
    QFont warning = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    warning.setPixelSize(kWarningPixelSize);
    return warning;
}

QString ExpandedPanelView::titleText()
{
    return QStringLiteral("today's to-dos");
}

QString ExpandedPanelView::countLine(const DayState& state)
{
    return QStringLiteral("%1 of %2 done").arg(state.doneCount()).arg(state.totalCount());
}

std::vector<TaskRowView::Fields> ExpandedPanelView::rowFields(const Fields& fields)
{
    const std::optional<TaskItem> current = fields.state.currentTask();
    std::optional<qint64> currentID;
    if (current) {
        currentID = current->id;
    }
    std::vector<TaskItem> tasks;
    for (const TaskItem& task : fields.state.tasks) {
        if (!task.carriedFrom) {
            tasks.push_back(task);
        }
    }
    const int openCount =
        static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const TaskItem& t) { return !t.isDone(); }));
    std::vector<TaskRowView::Fields> rows;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const TaskItem& task = tasks[i];
        TaskRowView::Fields row;
        row.task = task;
        row.index = static_cast<int>(i);
        row.isCurrent = task.id == currentID;
        row.isEditing = task.id && fields.editing && fields.editing->isTask() && fields.editing->taskId() == *task.id;
        row.isFlashing = task.id && fields.flashingIDs.contains(*task.id);
        row.isLast = i + 1 == tasks.size();
        row.openCount = openCount;
        row.actions = fields.actions;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ExpandedPanelView::showsLeftovers(const Fields& fields)
{
    return !fields.state.leftovers().isEmpty() && !fields.leftoversHidden;
}

bool ExpandedPanelView::isEditingNewTask(const Fields& fields)
{
    return fields.editing && !fields.editing->isTask();
}

double ExpandedPanelView::listHeight(const Fields& fields, double width, const TextMeasurer& measurer)
{
    double height = 0;
    int children = 0;
    for (const TaskRowView::Fields& row : rowFields(fields)) {
        height += std::ceil(TaskRowView::fittingSize(row, width, measurer).height());
        ++children;
    }
    if (showsLeftovers(fields)) {
        height += std::ceil(
            LeftoverSection::fittingSize({fields.state, fields.leftoversOpen, {}}, width, measurer).height());
        ++children;
    }
    return height + std::max(0, children - 1) * TaskRowView::kRowGap;
}

ExpandedPanelView::Layout ExpandedPanelView::layout(const Fields& fields, const QSizeF& size, const TextMeasurer& measurer)
{
    return layoutIn(fields, size, measurer, std::nullopt);
}

ExpandedPanelView::Layout ExpandedPanelView::layoutIn(
    const Fields& fields, const QSizeF& size, const TextMeasurer& measurer, std::optional<bool> scrolls)
{
    const double contentWidth = std::max(0.0, size.width() - 2 * kHorizontalPadding);
    const double left = kHorizontalPadding;
    Layout out;

    // The header: the two lines on the left, the ring on the right.
    const double titleHeight = TextLine::height(measurer, titleFont());
    const double countHeight = TextLine::height(measurer, font());
    const double linesHeight = titleHeight + kHeaderLineSpacing + countHeight;
    const double headerHeight = std::max(linesHeight, ProgressRing::kSide);
    double y = kTopPadding;
    const double linesTop = y + (headerHeight - linesHeight) / 2;
    out.title = QRectF(left, linesTop, contentWidth, titleHeight);
    out.countLine = QRectF(left, linesTop + titleHeight + kHeaderLineSpacing, contentWidth, countHeight);
    out.ring = QRectF(left + contentWidth - ProgressRing::kSide, y + (headerHeight - ProgressRing::kSide) / 2,
        ProgressRing::kSide, ProgressRing::kSide);
    y += headerHeight + kSpacing;

    // Everything below the list, so the list knows what it may take.
    const double addRowHeight = std::ceil(AddTaskRow::fittingSize({}, contentWidth, measurer).height());
    const double warningHeight =
        fields.addWarning ? measurer.wrappedHeight(*fields.addWarning, warningFont(), contentWidth) : 0;
    double below = kSpacing + addRowHeight;
    if (fields.addWarning) {
        below += kSpacing - kWarningPull + warningHeight;
    }
    below += kSpacing + SwatchRow::kSwatchSize + kBottomPadding;

    const double listWidth = contentWidth + 2 * kListOutset;
    const double natural = listHeight(fields, listWidth, measurer);
    out.naturalHeight = y + natural + below;
    out.scrolls = scrolls.value_or(out.naturalHeight > size.height() + kFitTolerance);
    const double listHeightShown = out.scrolls ? std::max(0.0, size.height() - y - below) : natural;
    out.list = QRectF(left - kListOutset, y, listWidth, listHeightShown);
    y += listHeightShown + kSpacing;

    out.addRow = QRectF(left, y, contentWidth, addRowHeight);
    y += addRowHeight;
    if (fields.addWarning) {
        y += kSpacing - kWarningPull;
        out.warning = QRectF(left, y, contentWidth, warningHeight);
        y += warningHeight;
    }
    y += kSpacing;
    out.swatches = QRectF(left, y, contentWidth, SwatchRow::kSwatchSize);
    return out;
}

QSizeF ExpandedPanelView::fittingSize(const Fields& fields, double width, const TextMeasurer& measurer)
{
    return {width, layout(fields, QSizeF(width, kUnbounded), measurer).naturalHeight};
}

ThinScrollView* ExpandedPanelView::scrollView() const
{
    return scrolls_ ? qobject_cast<ThinScrollView*>(container_.data()) : nullptr;
}

std::vector<TaskRowView*> ExpandedPanelView::rowViews() const
{
    return list_ ? list_->rows() : std::vector<TaskRowView*>();
}

LeftoverSection* ExpandedPanelView::leftoverSection() const
{
    return list_ ? list_->section() : nullptr;
}

QSize ExpandedPanelView::sizeHint() const
{
    const int width = std::max(this->width(), 1);
    return {width, heightForWidth(width)};
}

int ExpandedPanelView::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(fittingSize(fields_, width, context_.measurer).height()));
}

void ExpandedPanelView::relayout(bool mayChangeForm)
{
    laidOutSize_ = size();
    Layout at = layout(fields_, QSizeF(size()), context_.measurer);
    if (container_ && at.scrolls != scrolls_ && !mayChangeForm) {
        at = layoutIn(fields_, QSizeF(size()), context_.measurer, scrolls_);
        if (!formCheckPending_) {
            formCheckPending_ = true;
            context_.queue.async([self = QPointer<ExpandedPanelView>(this)] {
                if (self) {
                    self->formCheckPending_ = false;
                    self->relayout(true);
                }
            });
        }
    }
    if (!container_ || at.scrolls != scrolls_) {
        // Plain and scrolled are two different views: the rows start afresh.
        retire(container_);
        scrolls_ = at.scrolls;
        list_ = new TaskList(context_, *this);
        if (scrolls_) {
            container_ = new ThinScrollView(context_, list_, this);
        } else {
            list_->setParent(this);
            container_ = list_.data();
        }
        container_->show();
        rowsStale_ = true;
    }
    // A new size alone moves the rows (the list's resize places them); only
    // new fields build them again.
    if (rowsStale_) {
        rowsStale_ = false;
        list_->refresh();
    }
    container_->setGeometry(at.list.toAlignedRect());
    if (auto* scroll = scrollView()) {
        scroll->updateContentGeometry();
    } else {
        list_->resize(container_->size());
    }

    repaintOwnText(at);

    ring_->setGeometry(ProgressRing::frameFor(at.ring));
    ring_->setFields({fields_.state.doneCount(), fields_.state.totalCount()});
    addRow_->setGeometry(at.addRow.toAlignedRect());
    addRow_->setFields({isEditingNewTask(fields_), fields_.actions});
    swatches_->setGeometry(at.swatches.toAlignedRect());
    swatches_->setFields({fields_.colorway, fields_.inNotch, fields_.actions.setColorway});
}

void ExpandedPanelView::repaintOwnText(const Layout& at)
{
    // The parts repaint themselves; the panel repaints only the text it
    // draws itself, where that changed, so a renamed row does not repaint
    // every row around it.
    OwnText now{countLine(fields_.state), at.countLine, fields_.addWarning, at.warning};
    if (now.countLine != ownText_.countLine || now.countLineRect != ownText_.countLineRect) {
        update(now.countLineRect.united(ownText_.countLineRect).toAlignedRect());
    }
    if (now.warning != ownText_.warning || now.warningRect != ownText_.warningRect) {
        update(now.warningRect.value_or(QRectF()).united(ownText_.warningRect.value_or(QRectF())).toAlignedRect());
    }
    ownText_ = std::move(now);
}

void ExpandedPanelView::resizeEvent(QResizeEvent* event)
{
    ClickableView::resizeEvent(event);
    relayout(true);
}

void ExpandedPanelView::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    const Layout at = layoutIn(fields_, QSizeF(size()), context_.measurer, scrolls_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto drawLine = [&](const QString& text, const QFont& font, const QRectF& box, const QColor& colour) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(box.left(), TextLine::centredBaseline(font, box)), text);
    };
    drawLine(titleText(), titleFont(), at.title, palette.ink);
    drawLine(countLine(fields_.state), font(), at.countLine, palette.muted);
    if (at.warning && fields_.addWarning) {
        painter.setPen(palette.muted);
        drawWrappedText(painter, *fields_.addWarning, warningFont(), at.warning->topLeft(), at.warning->width());
    }
}

void ExpandedPanelView::clicked(const QPointF&)
{
    // With nothing edited a click asks for nothing.
    if (fields_.editing) {
        const PanelActions actions = fields_.actions;
        actions.setEditing(std::nullopt);
    }
}

ListHeight expandedListHeight(const DayState& state, const NotchModel& model, const TextMeasurer& measurer)
{
    ExpandedPanelView::Fields fields;
    fields.state = state;
    fields.addWarning = model.addWarning.peek();
    fields.leftoversOpen = model.leftoversOpen.peek();
    fields.leftoversHidden = model.leftoversHiddenOn.peek() == std::optional<QString>(state.day);
    fields.colorway = Colorway::black;
    fields.inNotch = true;
    return [fields = std::move(fields), &measurer](double width) {
        return ExpandedPanelView::fittingSize(fields, width, measurer).height();
    };
}

} // namespace brindo

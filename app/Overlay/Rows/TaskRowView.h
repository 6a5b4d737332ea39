#pragma once

#include "app/Overlay/Views/Binding.h"
#include "app/Overlay/Views/DragAutoScroller.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Drawing/ViewContext.h"
#include "core/Model/TaskItem.h"
#include "platform/Animation/Animated.h"
#include "platform/Observation/Observation.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace brindo {

struct Palette;

// One task of today's list in the expanded overlay: the tick, the title with
// its length and reminder captions, and, under the pointer, move-up and delete.
// A click on the title renames it in place; dragging an open row moves it to a
// new place among the open tasks, scrolling the list near its edges.
//
// The row changes nothing itself: every change leaves through `actions`. The
// list places the row (setGeometry) and the row moves itself from that place
// by its reorder drag's offset; it draws the drop line in the gap above it (or
// below it, as the last row) on its parent.
class TaskRowView final : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        TaskItem task;
        // Position among the list's task rows, 0 at the top.
        int index = 0;
        bool isCurrent = false;
        // The title is being renamed in place.
        bool isEditing = false;
        // Briefly highlighted.
        bool isFlashing = false;
        bool isLast = false;
        // How many of the list's rows are open tasks.
        int openCount = 0;
        // The gap a reorder drag would drop into, shared by all rows of a list:
        // gap k lies just above row k; the row count lies below the last row.
        Binding<std::optional<int>> dropIndex;
        // The task id of the row being dragged, shared by all rows of a list.
        Binding<std::optional<qint64>> draggingID;
        PanelActions actions;

        // Closures cannot be compared: two field sets that differ only in
        // their actions are equal, and the row always keeps the latest actions.
        bool operator==(const Fields& other) const;
    };

    // Where the boxes of a row lie, in the row's own coordinates.
    struct Layout {
        QRectF tick;
        // The title with its captions; the in-place editor while editing.
        QRectF titleArea;
        QRectF title;
        // The title is wider than its room and wraps at the title's width.
        bool titleWraps = false;
        std::optional<QRectF> lengthCaption;
        std::optional<QRectF> reminderCaption;
        std::optional<QRectF> moveUp;
        QRectF deleteControl;
        double height = 0;

        bool operator==(const Layout&) const = default;
    };

    // The boxes of a row a press can land on.
    enum class Region { none, tick, title, moveUp, deleteControl };

    static constexpr double kCornerRadius = 13;
    static constexpr double kHorizontalMargin = 10;
    static constexpr double kVerticalMargin = 5;
    static constexpr double kSpacing = 8;
    static constexpr double kCaptionSpacing = 6;
    static constexpr double kTickSide = 13;
    static constexpr double kControlSide = 12;
    static constexpr double kControlSymbolSide = 10;
    static constexpr double kSymbolWeight = 1.3;
    // The row's height until it has been laid out once.
    static constexpr double kInitialRowHeight = 24;
    // The list leaves this much between two rows; the drop line fills it.
    static constexpr double kRowGap = 2;
    static constexpr double kInsertionLineHeight = 2;
    static constexpr double kInsertionLineInset = 10;
    // A press moving less than this is a click, not a drag.
    static constexpr double kMinimumDragDistance = 4;
    static constexpr double kDropSpringResponse = 0.25;
    static constexpr double kDropSpringDamping = 0.85;

    explicit TaskRowView(const ViewContext& context, QWidget* parent = nullptr);
    TaskRowView(const ViewContext& context, const Fields& fields, QWidget* parent = nullptr);
    // A row that goes mid-drag still ends the drag; mid-edit it saves.
    ~TaskRowView() override;

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The shape of every task row, and of the leftover rows: a rectangle with
    // continuous corners of radius 13 (a capsule on a one-line row).
    static QPainterPath rowShape(const QRectF& rect);

    // Where everything goes at `width`.
    static Layout layout(const Fields& fields, double width, const TextMeasurer& measurer);
    // The row's size at a proposed width: that width, and the height the
    // title needs (a long title wraps; the row grows).
    static QSizeF fittingSize(const Fields& fields, double width, const TextMeasurer& measurer);
    // The background: raised while flashing; row while current, hovered or
    // dragged; none (a transparent colour) otherwise. A dragged row's fill is
    // laid over the panel's, so the row is opaque.
    static QColor rowFill(const Fields& fields, bool hovered, const Palette& palette);
    // `top` painted over `bottom` (source-over).
    static QColor composited(const QColor& top, const QColor& bottom);
    // The id every action is called with: the task's, or -1 without one.
    static qint64 taskIdPassed(const TaskItem& task);
    // The caption texts: length (30m, 1h30m) and reminder time (3pm).
    static std::optional<QString> lengthCaption(const TaskItem& task);
    static std::optional<QString> reminderCaption(const TaskItem& task);
    // Where a row at `index` dragged by `distance` points lands among the open
    // tasks, counting a whole row (plus its gap) per step.
    static int targetIndex(double distance, int index, int openCount, double rowHeight);
    // The gap the drop line marks for a drop at `target`: none when nothing
    // would move; the gap above `target` when moving up, below it when down.
    static std::optional<int> dropIndexFor(int target, int index);

    // View state, for the list and for tests.
    bool isHovered() const { return isHovered_; }
    // Whether the move-up and delete controls show (and take clicks).
    bool controlsShown() const { return isHovered_ && !fields_.isEditing; }
    // A press on the row is down: the pointer stays the row's until it is
    // let go, wherever it goes.
    bool isHeld() const { return pressed_; }
    // The list's word on whether the pointer is over the row. Qt tells a row
    // of the pointer only where Qt thinks it lies, and a row moved under a
    // still pointer hears nothing; the list, which sees the pointer over all
    // its rows, settles every row's hover from one place.
    void setPointerOver(bool over) { setHovered(over); }
    // The row's height with its margins as laid out; 24 until then.
    double rowHeight() const;
    double dragOffset() const { return dragOffset_; }
    // The offset drawn now: drag offset plus the list's scroll while dragged,
    // springing back to 0 after the drop.
    double presentedOffset() const { return presentedOffset_.presented(); }
    bool isDragged() const;
    // This row started a reorder drag that has not ended yet.
    bool isReordering() const { return reorderActive_; }
    // The in-place editor while it shows, else null.
    QLineEdit* editor() const;
    QString draft() const;
    bool isCancelled() const { return cancelled_; }
    // The drop line's rectangle in the parent, while it shows.
    std::optional<QRect> insertionLineGeometry() const;
    Layout currentLayout() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class InsertionLine;

    Region regionAt(const QPointF& point) const;
    void setHovered(bool hovered);
    void refreshFill();
    void bindShared();

    // In-place editing.
    void openEditor();
    void closeEditor();
    void save();
    void returnPressed();
    void escapePressed();
    void styleEditor();
    void placeEditor();

    // Reordering.
    void dragChanged(const QPointF& globalPoint);
    void dragFinished(const QPointF& globalPoint);
    // Ends a drag the row can no longer finish (the row hides or goes).
    void abandonReorder();
    double scrolledDistance() const;
    void updateDropIndex();
    void refreshOffset();
    void applyOffset();
    void updateInsertionLine();

    ViewContext context_;
    Fields fields_;

    bool isHovered_ = false;
    Animated<QColor> fill_{QColor(0, 0, 0, 0)};

    QLineEdit* editor_ = nullptr;
    bool editorOpen_ = false;
    // The text the editor opened with: an untouched editor renames nothing,
    // even when the task changed under it meanwhile.
    QString openedText_;
    bool cancelled_ = false;

    // The press that may become a click or a drag.
    bool pressed_ = false;
    Region pressedRegion_ = Region::none;
    // Screen coordinates: the row itself moves while it is dragged.
    QPointF pressGlobalPoint_;
    bool dragRecognized_ = false;
    bool reorderActive_ = false;
    double dragOffset_ = 0;
    QPointer<DragAutoScroller> scroller_;
    Subscription scrolledSubscription_;
    Subscription dropIndexSubscription_;
    Subscription draggingSubscription_;

    // The whole points the row stands below the place the list gave it.
    int appliedOffset_ = 0;
    bool applyingOffset_ = false;
    Animated<double> presentedOffset_{0.0};
    QPointer<InsertionLine> insertionLine_;
};

} // namespace brindo

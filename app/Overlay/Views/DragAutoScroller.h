#pragma once

#include "platform/Observation/Observation.h"
#include "platform/Scheduling/MainQueue.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace brindo {

// Scrolls the expanded list while a task row is dragged near the top or bottom
// edge of its visible area, faster the deeper the pointer is in the edge zone,
// and tells the rows how far the list has moved since their drag began.
//
// The thin scroll container makes one for itself, hands it its scroll area,
// its frame in the window and every new offset, and installs it so that the
// rows inside find it (find()). Rows call dragMoved() with the pointer's y in
// window coordinates at every move of a reorder drag and dragEnded() when it
// ends; they follow scrolledDuringDrag.
class DragAutoScroller final : public QObject {
    Q_OBJECT

public:
    // Depth of the edge zones at the top and bottom of the visible frame.
    static constexpr double kEdgeZone = 32;
    // Points per tick at (or beyond) the visible edge.
    static constexpr double kMaxSpeed = 12;
    // One tick per display frame: at most 720 points per second.
    static constexpr double kTickInterval = 1.0 / 60.0;

    explicit DragAutoScroller(MainQueue& queue, QObject* parent = nullptr);
    ~DragAutoScroller() override;

    // The scroller installed on `view` or its nearest ancestor that has one;
    // null outside a thin scroll container.
    static DragAutoScroller* find(const QWidget* view);
    // Makes `scroller` the one `view` and everything below it find; null
    // removes it. The scroller must outlive its installation.
    static void install(QWidget* view, DragAutoScroller* scroller);

    // The scroll area whose vertical scroll bar moves the list; held weakly.
    QAbstractScrollArea* scrollView() const;
    void setScrollView(QAbstractScrollArea* scrollView);

    // The container's visible area in its window's coordinates (y down); zero
    // until the container sets it.
    const QRectF& visibleFrame() const { return visibleFrame_; }
    void setVisibleFrame(const QRectF& frame) { visibleFrame_ = frame; }

    // How far the list has scrolled since the current drag began: positive
    // when it scrolled down, 0 between drags. A read inside
    // withObservationTracking is tracked.
    double scrolledDuringDrag() const { return scrolledDuringDrag_.get(); }
    // Calls `handler` after every real change of scrolledDuringDrag.
    Subscription subscribeScrolledDuringDrag(std::function<void()> handler);

    // The container's content moved to `offset` (points from the top).
    void scrolled(double offset);
    // A reorder drag moved; `y` is the pointer in window coordinates. The first
    // move of a drag records the offset it starts from.
    void dragMoved(double y);
    // The reorder drag ended: no more ticks, and scrolledDuringDrag is 0.
    void dragEnded();

    // Bookkeeping, for tests.
    double offset() const { return offset_; }
    // Points per tick chosen by the last move; negative scrolls up.
    double speed() const { return speed_; }
    bool isDragging() const { return dragStartOffset_.has_value(); }
    bool isTicking() const { return static_cast<bool>(timer_); }

    // The speed for a pointer at `y` against the visible frame `frame`: the
    // top zone first, so a frame lower than two zones scrolls up.
    static double speedFor(double y, const QRectF& frame);

private:
    void startTicking();
    void stopTicking();
    void step();

    MainQueue& queue_;
    Observed<double> scrolledDuringDrag_{0.0};
    QPointer<QAbstractScrollArea> scrollView_;
    QRectF visibleFrame_;
    double offset_ = 0;
    std::optional<double> dragStartOffset_;
    double speed_ = 0;
    // The scroll bar holds whole points; the share of the speed it could not
    // take yet waits here, so slow speeds still move the list.
    double carry_ = 0;
    std::unique_ptr<RepeatingTimer> timer_;
};

} // namespace brindo

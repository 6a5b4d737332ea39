#pragma once

#include "app/Overlay/Views/DragAutoScroller.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Animation/Animated.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRectF>

#include <optional>

namespace brindo {

// The vertical scroll container of the expanded list. The system's scroll bars
// never show; a thin thumb at the trailing edge does, while the content moves,
// and fades 0.8 s after the last movement. The container owns the list's drag
// auto-scroller for its whole life: the content finds it with
// DragAutoScroller::find(), and the container keeps it told of its scroll bar,
// its frame in the window and every offset.
//
// The content spans the container's width; its height is its
// heightForWidth() (its sizeHint() height when it has none). It calls
// updateGeometry() when that changes, or the owner calls
// updateContentGeometry(). Wheel scrolling is the scroll area's own.
class ThinScrollView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double kThumbWidth = 3;
    // Gap between the thumb and the trailing edge.
    static constexpr double kThumbInset = 2;
    static constexpr double kMinimumThumbHeight = 24;
    static constexpr double kThumbOpacity = 0.7;
    // Seconds after the last movement before the thumb fades.
    static constexpr double kHideDelay = 0.8;
    static constexpr double kFadeDuration = 0.2;
    // Points one wheel notch moves.
    static constexpr int kWheelStep = 20;

    // Takes ownership of `content`.
    ThinScrollView(const ViewContext& context, QWidget* content, QWidget* parent = nullptr);
    ~ThinScrollView() override;

    QWidget* content() const { return content_; }
    DragAutoScroller& autoScroller() { return *autoScroller_; }

    // How far the content has scrolled, in points from its top.
    double offset() const { return offset_; }
    double contentHeight() const { return contentHeight_; }
    // Whether the thumb is meant to show (its opacity follows over 0.2 s).
    bool showsBar() const { return showsBar_; }
    // The thumb's opacity as drawn now, 0 to 1.
    double thumbOpacity() const { return thumbOpacity_.presented(); }
    // Where the thumb is now, in the container's coordinates; none without one.
    std::optional<QRectF> thumbRect() const;

    // The thumb of a container `width` × `visibleHeight` over content
    // `contentHeight` high scrolled to `offset`; none when everything fits.
    static std::optional<QRectF> thumbRect(double width, double visibleHeight, double contentHeight, double offset);

    // Measures the content again and lays it out at once.
    void updateContentGeometry();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Thumb;

    // Every new offset, whatever moved it.
    void scrolled(double offset);
    void layoutThumb();
    void setShowsBar(bool shows);
    void updateVisibleFrame();
    void watchAncestors();

    ViewContext context_;
    DragAutoScroller* autoScroller_;
    QPointer<QWidget> content_;
    Thumb* thumb_;
    double offset_ = 0;
    double contentHeight_ = 0;
    bool showsBar_ = false;
    WorkItemHandle hideBar_;
    Animated<double> thumbOpacity_{0.0};
    QList<QPointer<QWidget>> watchedAncestors_;
};

} // namespace brindo

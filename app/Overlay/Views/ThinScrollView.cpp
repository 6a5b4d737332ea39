/*
 * Scrolls its content with Qt's scroll bars hidden, drawing instead a thin capsule thumb in a
 * strip along the trailing edge that fades in on each scroll and out after a delay. The vertical
 * scroll bar still holds the offset: updateContentGeometry sizes the content from its
 * height-for-width or size hint and sets the bar's range, and scrollContentsBy moves the content
 * and passes the offset to scrolled, which updates the thumb and the DragAutoScroller. The view
 * also keeps the auto-scroller told of its rectangle within the window, watching its ancestors for
 * moves and reparenting.
 */
#include "app/Overlay/Views/ThinScrollView.h"

#include "app/Drawing/Palette.h"
#include "app/Drawing/PaletteEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace brindo {

// The strip at the trailing edge the thumb travels in. It draws the capsule
// and nothing else, and lets every press through to the content.
class ThinScrollView::Thumb final : public QWidget {
public:
    explicit Thumb(ThinScrollView* owner)
        : QWidget(owner)
        , owner_(owner)
    {
        // Transparent to the mouse, so presses in the strip reach the content under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The rectangle is in the view's coordinates; it is shifted into the strip's before
        // drawing.
        const std::optional<QRectF> rect = owner_->thumbRect();
        const double opacity = owner_->thumbOpacity();
        if (!rect || opacity <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(opacity);
        painter.setBrush(withOpacity(PaletteEnvironment::palette(this).muted, kThumbOpacity));
        const QRectF local = rect->translated(-x(), -y());
        // A radius of half the width makes both ends fully round.
        painter.drawRoundedRect(local, local.width() / 2, local.width() / 2);
    }

private:
    ThinScrollView* owner_;
};

ThinScrollView::ThinScrollView(const ViewContext& context, QWidget* content, QWidget* parent)
    : QAbstractScrollArea(parent)
    , context_(context)
    , autoScroller_(new DragAutoScroller(context.queue, this))
    , content_(content)
    , thumb_(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    // The panel's shape shows through: the list draws its own rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kWheelStep);

    autoScroller_->setScrollView(this);
    // The destructor clears this installation again, after the content is gone.
    DragAutoScroller::install(this, autoScroller_);

    if (content_) {
        // The content goes into the viewport so it is clipped there and moved by scrolling; the
        // filter catches its layout requests.
        content_->setParent(viewport());
        content_->installEventFilter(this);
        content_->show();
    }
    thumb_ = new Thumb(this);
    // Each step of the fade repaints only the strip.
    thumbOpacity_.onChange = [this] { thumb_->update(); };
    updateContentGeometry();
}

ThinScrollView::~ThinScrollView()
{
    // Cancels the pending hide; its callback also checks its QPointer before touching the view.
    if (hideBar_) {
        hideBar_->cancel();
    }
    for (const QPointer<QWidget>& ancestor : std::as_const(watchedAncestors_)) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    // The rows end their drags with the scroller still there to tell.
    delete content_.data();
    DragAutoScroller::install(this, nullptr);
    // Emptied so a late fade step cannot reach a view being torn down.
    thumbOpacity_.onChange = [] {};
}

std::optional<QRectF> ThinScrollView::thumbRect(double width, double visibleHeight, double contentHeight, double offset)
{
    // No thumb when there is nothing to scroll: zero height, or content that fits.
    if (!(visibleHeight > 0 && contentHeight > visibleHeight)) {
        return std::nullopt;
    }
    // The thumb is as tall as the visible share: 200 visible of 800 gives 50, unless that falls
    // below the minimum.
    const double thumbHeight = std::max(kMinimumThumbHeight, visibleHeight * visibleHeight / contentHeight);
    const double travel = visibleHeight - thumbHeight;
    // Offset 300 of 600 scrollable gives 0.5, so a 50-point thumb in 200 sits at 0.5 × 150 = 75;
    // progress is held within 0...1.
    double progress = offset / (contentHeight - visibleHeight);
    progress = progress <= 0 ? 0 : std::min(progress, 1.0);
    // Set in from the trailing edge by the inset.
    return QRectF(width - kThumbInset - kThumbWidth, progress * travel, kThumbWidth, thumbHeight);
}

std::optional<QRectF> ThinScrollView::thumbRect() const
{
    return thumbRect(width(), height(), contentHeight_, offset_);
}

void ThinScrollView::updateContentGeometry()
{
    if (!content_) {
        return;
    }
    const QRect area = contentsRect();
    const int width = area.width();
    // heightForWidth returns −1 when unsupported, which falls back to the size hint.
    int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : -1;
    if (height < 0) {
        height = content_->sizeHint().height();
    }
    // Never below the content's minimum height, nor below zero.
    height = std::max({height, content_->minimumHeight(), 0});
    contentHeight_ = height;

    QScrollBar* const bar = verticalScrollBar();
    // A page step of at least 1, even for a view of zero height.
    bar->setPageStep(std::max(1, area.height()));
    // A shorter content pulls the offset back, which comes through
    // scrollContentsBy like any other movement.
    bar->setRange(0, std::max(0, height - area.height()));
    // Placed at minus the bar's value, so the current offset stays in view.
    content_->setGeometry(0, -bar->value(), width, height);
    layoutThumb();
}

void ThinScrollView::scrollContentsBy(int, int)
{
    // The deltas go unused: only vertical scrolling exists, and the bar's value gives the position
    // directly.
    const int value = verticalScrollBar()->value();
    if (content_) {
        content_->move(0, -value);
    }
    scrolled(value);
}

void ThinScrollView::scrolled(double offset)
{
    // The scroller hears of every offset, moved or not.
    autoScroller_->scrolled(offset);
    // A repeated offset still reaches the scroller, but neither shows the bar nor restarts its
    // timer.
    if (offset == offset_) {
        return;
    }
    offset_ = offset;
    setShowsBar(true);
    if (hideBar_) {
        hideBar_->cancel();
    }
    // Each movement restarts the timer, so the bar hides kHideDelay after the last one; the
    // QPointer guards against a view already gone.
    hideBar_ = context_.queue.after(kHideDelay, [self = QPointer<ThinScrollView>(this)] {
        if (self) {
            self->setShowsBar(false);
        }
    });
    layoutThumb();
}

void ThinScrollView::setShowsBar(bool shows)
{
    // Repeated calls with the same state do not restart the fade.
    if (showsBar_ == shows) {
        return;
    }
    showsBar_ = shows;
    // A short fade that says the list moved; it runs under reduced motion too.
    withAnimation(Animation::easeOut(kFadeDuration).ignoringReduceMotion(),
        [&] { thumbOpacity_.set(shows ? 1.0 : 0.0); });
}

void ThinScrollView::layoutThumb()
{
    // The strip spans the full height at the trailing edge; the thumb's rectangle, in view
    // coordinates, falls inside it.
    const int stripWidth = static_cast<int>(kThumbInset + kThumbWidth);
    thumb_->setGeometry(width() - stripWidth, 0, stripWidth, height());
    // Raised each time so the strip stays above the content.
    thumb_->raise();
    thumb_->update();
}

QSize ThinScrollView::sizeHint() const
{
    return content_ ? content_->sizeHint() : QSize();
}

QSize ThinScrollView::minimumSizeHint() const
{
    // A zero minimum lets layouts shrink the view freely; the content scrolls instead.
    return QSize(0, 0);
}

bool ThinScrollView::viewportEvent(QEvent* event)
{
    // The content's updateGeometry() lands on the viewport.
    if (event->type() == QEvent::LayoutRequest) {
        updateContentGeometry();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool ThinScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // Layout requests from the content resize it; other widgets that reach here are the ancestors
    // installed by watchAncestors.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        updateContentGeometry();
    } else if (watched != content_ && watched->isWidgetType()) {
        // An ancestor moved or changed hands: our place in the window may have.
        if (event->type() == QEvent::Move) {
            updateVisibleFrame();
        } else if (event->type() == QEvent::ParentChange) {
            watchAncestors();
            updateVisibleFrame();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ThinScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateContentGeometry();
    updateVisibleFrame();
}

void ThinScrollView::moveEvent(QMoveEvent* event)
{
    QAbstractScrollArea::moveEvent(event);
    updateVisibleFrame();
}

void ThinScrollView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Ancestors are watched from the first show, since the parent chain may be built after
    // construction.
    watchAncestors();
    updateContentGeometry();
    updateVisibleFrame();
}

void ThinScrollView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        updateVisibleFrame();
    }
}

void ThinScrollView::updateVisibleFrame()
{
    const QWidget* const top = window();
    // The view's top-left corner in its window's coordinates, or zero when the view is the window.
    const QPointF origin = top == this ? QPointF(0, 0) : QPointF(mapTo(top, QPoint(0, 0)));
    autoScroller_->setVisibleFrame(QRectF(origin, QSizeF(size())));
}

void ThinScrollView::watchAncestors()
{
    // Old filters come off first, so a new chain never has a filter installed twice.
    for (const QPointer<QWidget>& ancestor : std::as_const(watchedAncestors_)) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    watchedAncestors_.clear();
    // The window's own moves do not change where we are inside it.
    for (QWidget* each = parentWidget(); each != nullptr && !each->isWindow(); each = each->parentWidget()) {
        // Each ancestor below the window is watched for moves and reparenting.
        each->installEventFilter(this);
        watchedAncestors_.append(each);
    }
}

} // namespace brindo

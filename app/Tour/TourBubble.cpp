#include "app/Tour/TourBubble.h"

#include "app/Tour/TourBubbleView.h"
#include "platform/Animation/Animation.h"
#include "platform/Panels/Panel.h"
#include "platform/Pointer/Pointer.h"
#include "platform/Screens/Screens.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// The fades carry meaning: they run with reduced motion too, on the window
// server's default curve (a gentle ease in and out).
Animation fade(double duration)
{
    return Animation::timingCurve(0.25, 0.1, 0.25, 1.0, duration).ignoringReduceMotion();
}

} // namespace

TourBubble::TourBubble(
    const Screens& screens, const Pointer& pointer, const ViewContext& context, std::shared_ptr<WindowSystem> windowSystem)
    : screens_(screens)
    , pointer_(pointer)
    , context_(context)
    , windowSystem_(std::move(windowSystem))
{
    // The glide is for a moving pointer: after a change of the displays the
    // bubble stands beside the pointer at once.
    connect(&screens_, &Screens::parametersChanged, this, [this] {
        if (isShowing()) {
            position_ = target();
            panel_->setFrame(Rect(position_, panel_->targetFrame().size()));
        }
    });
}

void TourBubble::build()
{
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<Panel>(PanelConfiguration::speechBubble(), screens_, windowSystem_);
    view_ = new TourBubbleView(model_, context_);
    panel_->setContentView(view_);
}

Panel& TourBubble::panel()
{
    build();
    return *panel_;
}

TourBubbleView& TourBubble::view()
{
    build();
    return *view_;
}

TourBubble::~TourBubble()
{
    followTimer_.reset();
    if (hideWork_) {
        hideWork_->cancel();
    }
}

bool TourBubble::isLineEndPending() const
{
    return hideWork_ && !hideWork_->isCancelled() && !hideWork_->hasRun();
}

QString TourBubble::shownText(const TourLine& line, Point from) const
{
    if (const std::optional<Point> ghost = ghostCenter()) {
        return line.textAimedFrom(from, *ghost);
    }
    return QString(line.text).remove(TourLine::arrowToGhost);
}

void TourBubble::say(const TourLine& line, bool happy)
{
    build();
    line_ = line;
    model_.text.set(shownText(line, pointer_.location()));
    model_.happy.set(happy);

    const QSizeF size = TourBubbleView::fittingSize(model_.text.peek(), context_.measurer)
                            .boundedTo(QSizeF(kMeasuringLimit, kMeasuringLimit));
    // A new size keeps the bottom-left corner where it is.
    const Rect frame = panel_->targetFrame();
    panel_->setFrame(Rect(frame.x, frame.y, std::ceil(size.width()), std::ceil(size.height())));

    if (hideWork_) {
        hideWork_->cancel();
    }
    QPointer<TourBubble> self(this);
    hideWork_ = context_.queue.after(line.seconds, [self] {
        if (self) {
            self->lineEnded();
        }
    });

    if (followTimer_) {
        // Already showing: it glides on from where it is.
        return;
    }
    position_ = target();
    panel_->setFrame(Rect(position_, panel_->targetFrame().size()));
    panel_->setAlpha(0);
    panel_->orderFront();
    panel_->animateAlpha(1, fade(kFadeInDuration));
    // No tolerance: the glide must stay smooth.
    followTimer_ = context_.queue.every(kFollowInterval, 0, [self] {
        if (self) {
            self->follow();
        }
    });
}

void TourBubble::queue(const TourLine& line, bool happy)
{
    if (!followTimer_) {
        say(line, happy);
        return;
    }
    waiting.push_back({line, happy});
}

void TourBubble::lineEnded()
{
    if (waiting.empty()) {
        hide();
        return;
    }
    const Waiting next = waiting.front();
    waiting.pop_front();
    say(next.line, next.happy);
}

void TourBubble::hide()
{
    if (hideWork_) {
        hideWork_->cancel();
        hideWork_.reset();
    }
    if (!followTimer_) {
        return;
    }
    followTimer_.reset();
    QPointer<TourBubble> self(this);
    panel_->animateAlpha(0, fade(kFadeOutDuration), [self] {
        // A line said during the fade keeps the bubble up.
        if (self && !self->followTimer_) {
            self->panel_->orderOut();
        }
    });
}

Point TourBubble::target() const
{
    const Point p = pointer_.location();
    const Rect frame = panel_->targetFrame();
    const double w = frame.width;
    const double h = frame.height;
    Rect visible;
    const std::vector<Screen> screens = screens_.screens();
    const auto under = std::find_if(screens.begin(), screens.end(), [p](const Screen& s) { return s.frame.contains(p); });
    if (under != screens.end()) {
        visible = under->visibleFrame;
    } else if (const std::optional<Screen> main = screens_.mainScreen()) {
        visible = main->visibleFrame;
    }
    double x = p.x - kPointerOffsetX;
    if (x + w > visible.maxX() - kScreenMargin) {
        x = p.x + kPointerOffsetX - w;
    }
    double y = p.y + kPointerOffsetY - h;
    if (y < visible.minY() + kScreenMargin) {
        y = p.y - kPointerOffsetY;
    }
    // The upper bounds come last: a bubble too big for the screen keeps to
    // its right and top insets.
    x = std::min(std::max(x, visible.minX() + kScreenMargin), visible.maxX() - kScreenMargin - w);
    y = std::min(std::max(y, visible.minY() + kScreenMargin), visible.maxY() - kScreenMargin - h);
    return {x, y};
}

void TourBubble::follow()
{
    if (line_ && line_->text.contains(TourLine::arrowToGhost)) {
        // Aimed from the bubble itself now, not from the pointer.
        const QString text = shownText(*line_, panel_->targetFrame().center());
        model_.text.set(text);
    }
    const Point t = target();
    position_.x += (t.x - position_.x) * kGlide;
    position_.y += (t.y - position_.y) * kGlide;
    if (std::abs(t.x - position_.x) < kGlideSnap && std::abs(t.y - position_.y) < kGlideSnap) {
        position_ = t;
    }
    const Rect frame = panel_->targetFrame();
    if (frame.origin() != position_) {
        panel_->setFrame(Rect(position_, frame.size()));
    }
}

} // namespace brindo

#include "app/Overlay/Panels/UndoToastPanel.h"

#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/UndoToastView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "platform/Animation/Animation.h"
#include "platform/Panels/Panel.h"
#include "platform/Screens/Screens.h"

#include <QPointer>

#include <algorithm>

namespace brindo {

namespace {
// The fades say something (the toast came, the toast went): they run even
// where motion is reduced.
Animation fade()
{
    return Animation::standard(UndoToastPanel::kFadeDuration).ignoringReduceMotion();
}
} // namespace

UndoToastPanel::UndoToastPanel(const Screens& screens, const ViewContext& context, std::shared_ptr<WindowSystem> windowSystem)
    : context_(context)
    , screens_(screens)
    , windowSystem_(std::move(windowSystem))
{
}

void UndoToastPanel::build()
{
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<Panel>(PanelConfiguration::undoToast(), screens_, windowSystem_);
    // Named for the window list and for tools that look for it.
    panel_->setWindowTitle(QStringLiteral("brindo toast"));
    view_ = new UndoToastView(context_);
    hostingView_ = new HoverHostingView(view_);
    panel_->setContentView(hostingView_);
    panel_->setOutline([](const QSize& size) { return ContinuousShape::capsule(QRectF(QPointF(), size)); });
    setLook(isConfirming_, failure_);
    QPointer<UndoToastPanel> self(this);
    hostingView_->onHoverChange = [self](bool inside) {
        if (self) {
            self->hoverChanged(inside);
        }
    };
}

UndoToastPanel::~UndoToastPanel()
{
    // The window going away reports the pointer gone: nobody is listening.
    if (hostingView_) {
        hostingView_->onHoverChange = nullptr;
    }
    cancelExpiry();
}

Panel& UndoToastPanel::panel()
{
    build();
    return *panel_;
}

HoverHostingView& UndoToastPanel::hostingView()
{
    build();
    return *hostingView_;
}

UndoToastView& UndoToastPanel::contentView()
{
    build();
    return *view_;
}

bool UndoToastPanel::isConfirming() const
{
    return isConfirming_;
}

const std::optional<QString>& UndoToastPanel::failure() const
{
    return failure_;
}

bool UndoToastPanel::isExpiryPending() const
{
    return expiry_ && !expiry_->isCancelled() && !expiry_->hasRun();
}

void UndoToastPanel::setPalette(const Palette& palette)
{
    if (palette == palette_) {
        return;
    }
    palette_ = palette;
    setLook(isConfirming(), failure());
}

void UndoToastPanel::setLook(bool confirming, std::optional<QString> failure)
{
    isConfirming_ = confirming;
    failure_ = failure;
    drawnNow_ = false;
    if (!view_) {
        return;
    }
    QPointer<UndoToastPanel> self(this);
    view_->setFields({confirming, palette_,
        [self] {
            if (self) {
                self->undoTapped();
            }
        },
        std::move(failure)});
}

void UndoToastPanel::show(const Rect& anchor, double centerX)
{
    present(std::nullopt, anchor, centerX);
}

void UndoToastPanel::showFailure(const QString& text, const Rect& anchor, double centerX)
{
    present(text, anchor, centerX);
}

void UndoToastPanel::present(std::optional<QString> failure, const Rect& anchor, double centerX)
{
    anchor_ = anchor;
    centerX_ = centerX;
    build();
    setLook(false, std::move(failure));
    panel_->setFrame(targetFrame());
    if (!isShowing_) {
        isShowing_ = true;
        if (!panel_->isOrderedIn()) {
            panel_->setAlpha(0);
        }
        panel_->orderFront();
        panel_->animateAlpha(1, fade());
    }
    // Whatever was pending belonged to the change before: a confirmation's
    // hide must not take the new change's toast away.
    cancelExpiry();
    if (!isHovered_) {
        startCountdown();
    }
}

bool UndoToastPanel::showFailureNow()
{
    if (!panel_ || !isShowing_ || !failure_ || drawnNow_) {
        return false;
    }
    drawnNow_ = true;
    // Without a compositor a toast still fading in is off the screen.
    panel_->setAlpha(1);
    panel_->drawNow();
    return true;
}

void UndoToastPanel::hide()
{
    cancelExpiry();
    expiry_.reset();
    if (!isShowing_) {
        return;
    }
    isShowing_ = false;
    if (isHovered_) {
        isHovered_ = false;
        const auto report = onHoverChange;
        report(false);
    }
    const quint64 fadeOut = ++fadesOut_;
    QPointer<UndoToastPanel> self(this);
    panel_->animateAlpha(0, fade(), [self, fadeOut] {
        if (self && !self->isShowing_ && self->fadesOut_ == fadeOut) {
            self->panel_->orderOut();
        }
    });
}

void UndoToastPanel::reposition(const Rect& anchor, double centerX, bool animated, double duration)
{
    anchor_ = anchor;
    centerX_ = centerX;
    if (!isShowing_) {
        return;
    }
    if (animated) {
        // Reduce motion turns this into a jump.
        panel_->animateFrame(targetFrame(), Animation::easeOut(duration));
    } else {
        panel_->setFrame(targetFrame());
    }
}

Rect UndoToastPanel::targetFrame() const
{
    const QSizeF size = UndoToastView::fittingSize(UndoToastView::labelText(isConfirming_, failure_), context_.measurer);
    const double w = size.width();
    const double h = size.height();
    double x = 0;
    switch (column_) {
    case GhostSpotColumn::left:
        x = anchor_.minX();
        break;
    case GhostSpotColumn::middle:
        x = centerX_ - w / 2;
        break;
    case GhostSpotColumn::right:
        x = anchor_.maxX() - w;
        break;
    }
    std::optional<Screen> screen;
    for (const Screen& candidate : screens_.screens()) {
        if (candidate.frame.intersects(anchor_)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = screens_.mainScreen();
    }
    if (screen) {
        const Rect& visible = screen->visibleFrame;
        // The left margin wins on a frame too narrow for both.
        x = std::max(visible.minX() + kScreenMargin, std::min(x, visible.maxX() - kScreenMargin - w));
    }
    const double y = opensUp_ ? anchor_.maxY() + kGap : anchor_.minY() - kGap - h;
    return Rect(x, y, w, h);
}

void UndoToastPanel::startCountdown()
{
    cancelExpiry();
    QPointer<UndoToastPanel> self(this);
    expiry_ = context_.queue.after(kCountdownSeconds, [self] {
        if (!self) {
            return;
        }
        self->hide();
        const auto expire = self->onExpire;
        expire();
    });
}

void UndoToastPanel::cancelExpiry()
{
    if (expiry_) {
        expiry_->cancel();
    }
}

void UndoToastPanel::hoverChanged(bool inside)
{
    // A hide already reported the pointer gone; the window going reports it again.
    if (inside == isHovered_) {
        return;
    }
    isHovered_ = inside;
    if (!isConfirming()) {
        if (inside) {
            cancelExpiry();
        } else if (isShowing_) {
            startCountdown();
        }
    }
    const auto report = onHoverChange;
    report(inside);
}

void UndoToastPanel::undoTapped()
{
    // A second click finds the confirmation: one undo. A toast on its way
    // out has no change left to undo, and a failure offers none.
    if (isConfirming() || !isShowing_ || failure()) {
        return;
    }
    cancelExpiry();
    setLook(true, std::nullopt);
    panel_->setFrame(targetFrame());
    const auto undo = onUndo;
    QPointer<UndoToastPanel> self(this);
    undo();
    // The undo could not be saved: the toast says so now, on its own time.
    if (!self || !isConfirming()) {
        return;
    }
    expiry_ = context_.queue.after(kConfirmationSeconds, [self] {
        if (self) {
            self->hide();
        }
    });
}

} // namespace brindo

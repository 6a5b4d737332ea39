/*
 * Runs the message pill's window. It is built on first use, and each show() hosts a fresh
 * MessagePillView, sets the window to a 1-pt sliver on the anchor's edge and slides it open. A
 * queued expiry hides the pill: pointer entry cancels it, and leaving a showing pill starts it
 * again. hide() slides back to the sliver and, through a closing counter, only the latest closing
 * orders the window out and reports onHidden. Every queued or view-held callback holds a QPointer,
 * so it does nothing once this panel is deleted.
 */
#include "app/Overlay/Panels/MessagePillPanel.h"

#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/MessagePillView.h"
#include "platform/Animation/Animation.h"
#include "platform/Panels/Panel.h"

#include <QPointer>

#include <cmath>

namespace brindo {

MessagePillPanel::MessagePillPanel(
    const Screens& screens, const ViewContext& context, std::shared_ptr<WindowSystem> windowSystem)
    : context_(context)
    , screens_(screens)
    , windowSystem_(std::move(windowSystem))
{
}

void MessagePillPanel::build()
{
    // Idempotent; show(), panel() and hostingView() all call it, so the window is made once.
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<Panel>(PanelConfiguration::messagePill(), screens_, windowSystem_);
    // A placeholder with an empty message; show() replaces it with the real content.
    hostingView_ = new HoverHostingView(new MessagePillView(context_, {PillMessage::empty()}));
    panel_->setContentView(hostingView_);
    // The shape is computed when asked, from the current content view's direction, so a new show()
    // with another direction reshapes the window; with no view it assumes opening downwards.
    panel_->setOutline([this](const QSize& size) {
        const MessagePillView* view = contentView();
        return MessagePillView::outline(QSizeF(size), view != nullptr && view->fields().opensUp);
    });
    QPointer<MessagePillPanel> self(this);
    hostingView_->onHoverChange = [self](bool inside) {
        if (self) {
            self->hoverChanged(inside);
        }
    };
}

MessagePillPanel::~MessagePillPanel()
{
    // The window going away reports the pointer gone: nobody is listening.
    if (hostingView_) {
        hostingView_->onHoverChange = nullptr;
    }
    // Drops the queued hide so nothing runs for a panel that is gone.
    cancelExpiry();
}

Panel& MessagePillPanel::panel()
{
    build();
    return *panel_;
}

HoverHostingView& MessagePillPanel::hostingView()
{
    build();
    return *hostingView_;
}

MessagePillView* MessagePillPanel::contentView() const
{
    // Null when the root was deleted (rootView() is a QPointer) or is not a MessagePillView.
    return hostingView_ ? qobject_cast<MessagePillView*>(hostingView_->rootView()) : nullptr;
}

bool MessagePillPanel::isExpiryPending() const
{
    // An empty handle (no countdown started yet) counts as not pending.
    return expiry_ && !expiry_->isCancelled() && !expiry_->hasRun();
}

double MessagePillPanel::idealWidth(const PillMessage& message, const TextMeasurer& measurer)
{
    return MessagePillView::idealWidth(message, measurer);
}

void MessagePillPanel::show(const PillMessage& message, const Rect& anchor)
{
    build();
    // Set before the slide starts, so the completion of a closing still in flight sees a showing
    // pill and leaves the window alone.
    isShowing_ = true;
    anchor_ = anchor;
    message_ = message;
    QPointer<MessagePillPanel> self(this);
    MessagePillView::Fields fields;
    fields.message = message;
    // Direction and palette are copied into the view here; setOpensUp() or setPalette() afterwards
    // only show at the next show().
    fields.opensUp = opensUp_;
    fields.palette = palette_;
    fields.onButton = [self](PillMessage::Button button) {
        if (self) {
            self->buttonTapped(button);
        }
    };
    hostingView_->setRootView(new MessagePillView(context_, std::move(fields)));
    const Rect open = openFrame(message);
    shownFrame_ = open;
    // Always starts from the sliver, even when the pill is already open, so new content grows out
    // of the character's edge again.
    panel_->setFrame(sliver(open.width));
    panel_->orderFront();
    slide(open, {});
    // Every show() restarts the full countdown, whatever the pointer is doing.
    startCountdown();
}

void MessagePillPanel::follow(const Rect& anchor)
{
    // Ignored when hidden, when nothing was ever shown, or when the anchor did not change;
    // otherwise the frame jumps without a slide.
    if (!isShowing_ || !message_ || anchor == anchor_) {
        return;
    }
    anchor_ = anchor;
    // The width follows the new anchor, so the height is measured again and the text may wrap
    // differently.
    const Rect open = openFrame(*message_);
    shownFrame_ = open;
    panel_->setFrame(open);
}

void MessagePillPanel::hide()
{
    if (!isShowing_) {
        return;
    }
    isShowing_ = false;
    shownFrame_.reset();
    cancelExpiry();
    // Example: hide() makes closings_ 1, show() follows, hide() makes it 2; the first slide's
    // completion sees 2 != 1 and returns, so only the second one orders out.
    const quint64 closing = ++closings_;
    QPointer<MessagePillPanel> self(this);
    // Shrinks at the width the panel is heading to, which during an open slide is the open width
    // rather than the current one.
    slide(sliver(panel_->targetFrame().width), [self, closing] {
        // A show since, or a later closing, owns the panel now.
        if (!self || self->isShowing_ || self->closings_ != closing) {
            return;
        }
        self->panel_->orderOut();
        // Copied so the call survives the callback replacing onHidden or deleting this panel.
        const auto onHidden = self->onHidden;
        onHidden();
    });
}

Rect MessagePillPanel::openFrame(const PillMessage& message) const
{
    const double width = anchor_.width;
    // Rounded up to whole points: a fitting height of 57.3 gives 58.
    const double height = std::ceil(MessagePillView::fittingHeight(message, width, context_.measurer));
    // Y grows upwards: opening up puts the pill's bottom on the anchor's top; otherwise its top
    // sits on the anchor's bottom. Example: anchor minY 500, height 58 gives y 442.
    const double y = opensUp_ ? anchor_.maxY() : anchor_.minY() - height;
    return Rect(anchor_.minX(), y, width, height);
}

Rect MessagePillPanel::sliver(double width) const
{
    // On the same edge as openFrame(): with anchor minY 500 opening down, the sliver spans 499 to
    // 500.
    return Rect(anchor_.minX(), opensUp_ ? anchor_.maxY() : anchor_.minY() - 1, width, 1);
}

void MessagePillPanel::slide(const Rect& frame, std::function<void()> completion)
{
    // Reduce motion makes the move a jump; the completion still comes a turn later.
    panel_->animateFrame(frame, Animation::easeOut(kSlideDuration), std::move(completion));
}

void MessagePillPanel::startCountdown()
{
    // Only one hide is ever queued: an earlier one is cancelled first.
    cancelExpiry();
    QPointer<MessagePillPanel> self(this);
    expiry_ = context_.queue.after(kExpirySeconds, [self] {
        if (self) {
            self->hide();
        }
    });
}

void MessagePillPanel::cancelExpiry()
{
    if (expiry_) {
        expiry_->cancel();
    }
}

void MessagePillPanel::hoverChanged(bool inside)
{
    // Entering always stops the countdown; leaving restarts it only while showing, so leaving a
    // closing pill queues nothing.
    if (inside) {
        cancelExpiry();
    } else if (isShowing_) {
        startCountdown();
    }
}

void MessagePillPanel::buttonTapped(PillMessage::Button button)
{
    // A press while the pill is already closing belongs to nothing: one
    // press, one report.
    if (!isShowing_) {
        return;
    }
    // Hiding first means isShowing_ is false during onButton, so a show() made from the report
    // takes the panel and this closing's completion steps aside.
    hide();
    // Copied for the same reason as onHidden: the report may replace the callback or delete the
    // panel.
    const auto report = onButton;
    report(button);
}

} // namespace brindo

#include "app/Input/AddTaskPanel.h"

#include "app/Input/AddTaskPanelView.h"
#include "platform/Animation/Animation.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Shortcuts/KeyboardHold.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace brindo {

namespace {

// Above the character, taking keys, placed exactly where asked.
PanelConfiguration addPanelConfiguration()
{
    return {PanelLevel::status, true, false, KeyPolicy::always};
}

// The short fades take the window system's default curve.
Animation fadeAnimation()
{
    return Animation::standard(AddTaskPanel::kFadeSeconds).ignoringReduceMotion();
}

} // namespace

const QString& AddTaskPanel::placeholder()
{
    static const QString text = QStringLiteral("add a task  \u00B7  \u21E7\u23CE to make it current");
    return text;
}

AddTaskPanel::AddTaskPanel(const Screens& screens, MainQueue& queue, std::shared_ptr<WindowSystem> windowSystem,
    KeyboardHold* keyboardHold)
    : Panel(addPanelConfiguration(), screens, std::move(windowSystem))
    , queue_(queue)
    , view_(new AddTaskPanelView)
    , keyboardHold_(keyboardHold)
{
    setAccessibleName(QStringLiteral("add a task"));
    setContentView(view_);
    setOutline([this] { return visibleOutline(); });
    view_->field()->installEventFilter(this);
    connect(view_->field(), &QLineEdit::textEdited, this, &AddTaskPanel::textEdited);
    // The toolkit lets a window go a moment after it lost the focus, also
    // when the focus has come back to it since (shown again straight after
    // it hid): only a focus really gone closes the panel.
    onResignKey = [this] {
        // Keys that came without the focus never had it to lose.
        if (blind_ && !stayed_ && !settling_) {
            return;
        }
        if (!isVisible() || !hasSystemFocus()) {
            dismiss();
        }
    };
    applyDirection();
    applyPalette();
}

AddTaskPanel::~AddTaskPanel()
{
    if (fadeIn_) {
        fadeIn_->cancel();
    }
    if (settled_) {
        settled_->cancel();
    }
}

QLineEdit* AddTaskPanel::field() const
{
    return view_->field();
}

QString AddTaskPanel::warningText() const
{
    return view_->warning();
}

QLabel* AddTaskPanel::warningLabel() const
{
    return view_->warningLabel();
}

Rect AddTaskPanel::openFrame(const Rect& shape, bool opensUp, bool warning)
{
    const double height = kHeight + (warning ? kWarningHeight : 0);
    // The edge against the character stays put when the warning grows it.
    const double y = opensUp ? shape.maxY() : shape.minY() - height;
    return Rect(shape.minX(), y, shape.w(), height);
}

Rect AddTaskPanel::openFrame() const
{
    return openFrame(shapeFrame_, opensUp_, warnedText_.has_value());
}

void AddTaskPanel::show(const Rect& shape, double delay, bool areaOpen)
{
    if (isOpen_) {
        // Pressed again after a closing key the panel stayed for (or is
        // about to): what follows is a new task.
        if (settling_ || stayed_) {
            startAnew();
        }
        takeKeyboard(false);
        return;
    }
    openedAt_.reset();
    isOpen_ = true;
    delayPassed_ = false;
    areaOpen_ = areaOpen;
    revealed_ = false;
    blind_ = false;
    stayed_ = false;
    showsKept_ = false;
    keptShownAt_.reset();
    shapeFrame_ = shape;
    field()->clear();
    clearWarning();
    // Still fading out from the last add, without a compositor: taken off
    // the screen it would lose the keyboard, and this opening with it.
    setAlpha(cutsToShape() ? 1 : 0);
    setFrame(openFrame());
    outlineChanged();
    orderFront();
    // Without a compositor an unblended panel is off the screen until it is
    // half opaque, and a window off the screen takes no keys: it goes on at
    // once, cut to nothing until it is revealed.
    if (cutsToShape()) {
        setAlpha(1);
    }
    // A kept text comes back with why it was not saved, unless what was
    // typed for this opening came first: that is a new task.
    keptPending_ = !kept_.empty();
    takeKeyboard(true);
    if (keptPending_ && !openedAt_) {
        // No shortcut press, so nothing typed ahead: there at once.
        showKeptText();
    }

    if (fadeIn_) {
        fadeIn_->cancel();
    }
    QPointer<AddTaskPanel> self(this);
    fadeIn_ = queue_.after(delay, [self] {
        if (self && self->isOpen_) {
            self->delayPassed_ = true;
            self->revealWhenReady();
        }
    });
}

void AddTaskPanel::follow(const Rect& shape)
{
    if (!isOpen_) {
        return;
    }
    shapeFrame_ = shape;
    // Where it is, or is sliding to, already: the warning line's slide goes on.
    if (targetFrame() != openFrame()) {
        setFrame(openFrame());
    }
}

void AddTaskPanel::areaOpened()
{
    if (isOpen_ && !areaOpen_) {
        areaOpen_ = true;
        revealWhenReady();
    }
}

QPainterPath AddTaskPanel::visibleOutline() const
{
    return revealed_ ? view_->outline() : QPainterPath();
}

void AddTaskPanel::revealWhenReady()
{
    if (!isOpen_ || revealed_ || !delayPassed_ || !areaOpen_) {
        return;
    }
    // Keys that came without the focus are from a user who went on typing
    // elsewhere: the panel shows only to say why it did not add them.
    if (blind_ && !settling_ && !stayed_) {
        return;
    }
    if (keptPending_) {
        showKeptText();
    }
    revealed_ = true;
    outlineChanged();
    fade(1);
}

void AddTaskPanel::takeKeyboard(bool opening)
{
    // The keys held since the shortcut come first, once the panel shows; the
    // hold gives the focus with them while they are still being typed.
    if (keyboardHold_) {
        if (const std::optional<KeyboardHold::Opening> pressed = keyboardHold_->handTo(*this)) {
            openedAt_ = pressed->pressTime;
            if (opening) {
                blind_ = pressed->closed;
            } else if (!pressed->closed) {
                blind_ = false;
            }
            if (pressed->typedAhead || pressed->closed) {
                keptPending_ = false;
            }
            rememberFocus();
            field()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    makeKey();
    field()->setFocus(Qt::OtherFocusReason);
}

bool AddTaskPanel::typedBeforeOpening(const QKeyEvent& key) const
{
    // Window-system times count milliseconds and wrap around.
    return openedAt_ && static_cast<qint32>(static_cast<quint32>(key.timestamp()) - *openedAt_) < 0;
}

void AddTaskPanel::showKeptText()
{
    keptPending_ = false;
    if (kept_.empty() || !field()->text().isEmpty()) {
        return;
    }
    showsKept_ = true;
    field()->setText(kept_.front().text);
    // The line there from the start: the reason may have been said only by
    // a toast the user missed.
    if (kept_.front().reason) {
        putWarning(kept_.front().text, *kept_.front().reason);
        if (revealed_) {
            slide(openFrame());
        } else {
            setFrame(openFrame());
        }
        if (onOpenFrameChange) {
            onOpenFrameChange();
        }
    }
    // From when keys are the user's edits: only an opening for a shortcut
    // press can have keys typed ahead.
    if (keyboardHold_ && openedAt_) {
        keptShownAt_ = keyboardHold_->serverTime();
    }
}

void AddTaskPanel::takeOutKeptText()
{
    showsKept_ = false;
    keptShownAt_.reset();
    field()->clear();
    clearWarning();
}

void AddTaskPanel::setOpensUp(bool opensUp)
{
    opensUp_ = opensUp;
    applyDirection();
}

void AddTaskPanel::setPalette(const Palette& palette)
{
    if (palette == palette_) {
        return;
    }
    palette_ = palette;
    applyPalette();
}

void AddTaskPanel::returnPressed(bool makeCurrent)
{
    closeWithReturn(makeCurrent, false);
}

void AddTaskPanel::escapePressed()
{
    closeWithEscape(false);
}

void AddTaskPanel::closeWithReturn(bool makeCurrent, bool earlier)
{
    // One submission per opening: the field keeps the keyboard while the
    // panel fades out, and a Return that bounces or repeats must not add the
    // task again.
    if (!isOpen_ || settling_) {
        return;
    }
    const QString text = field()->text();
    std::optional<Refusal> refusal;
    bool warned = false;
    if ((!warnedText_ || *warnedText_ != text) && warningBeforeAdding) {
        refusal = warningBeforeAdding(text);
        warned = refusal.has_value();
    }
    // Handed over while still open, so that a text that cannot be taken is kept.
    if (!refusal && onSubmit) {
        refusal = onSubmit(text, makeCurrent);
    }
    if (!refusal) {
        endOpening(earlier);
        return;
    }
    if (!warned) {
        keep(text, refusal->warning);
    }
    const Settling settling {text, *refusal, warned};
    // Typed before the shortcut of the opening under way: what follows is
    // that opening's, and this text waits for a later one.
    if (earlier) {
        setAside(settling);
        return;
    }
    // Asked of the hold only now: the owner may have taken longer than the
    // hold waits, the keyboard has gone back to where the user types on, or
    // keys were typed after the Return for there.
    if (keyboardHold_ && !keyboardHold_->awaitsAnswer(*this)) {
        leaveKeeping(settling);
        return;
    }
    showWarning(text, refusal->warning);
    if (!keyboardHold_) {
        stayed_ = true;
        return;
    }
    // Seen at once, and stayed for only once the user could read it with
    // nothing typed meanwhile.
    settling_ = settling;
    delayPassed_ = true;
    revealWhenReady();
    QPointer<AddTaskPanel> self(this);
    settled_ = queue_.after(kReadSeconds, [self] {
        if (self) {
            self->finishSettling();
        }
    });
}

void AddTaskPanel::closeWithEscape(bool earlier)
{
    if (!isOpen_) {
        return;
    }
    // Let go of while it still says why: nothing more to tell.
    if (settling_) {
        if (settled_) {
            settled_->cancel();
        }
        settling_.reset();
    }
    // Escape lets a text that could not be saved go; losing the focus does not.
    endOpening(earlier);
}

void AddTaskPanel::endOpening(bool earlier)
{
    letKeptGo();
    if (earlier) {
        letKeysAfterGo();
        startOver();
    } else {
        dismiss();
    }
}

void AddTaskPanel::keep(const QString& text, const std::optional<QString>& reason)
{
    const Kept kept {text, reason};
    if (showsKept_) {
        kept_.front() = kept;
    } else {
        kept_.push_front(kept);
        showsKept_ = true;
    }
    keptShownAt_.reset();
}

void AddTaskPanel::finishSettling()
{
    if (!settling_) {
        return;
    }
    if (!isOpen_) {
        settling_.reset();
        return;
    }
    // Read from when the closing key came up: keys typed just after letting
    // go of a key held down were meant before anything here could be seen.
    if (keyboardHold_) {
        const std::optional<double> up = keyboardHold_->closingKeyUpFor(*this);
        if (!up || *up < kReadSeconds) {
            QPointer<AddTaskPanel> self(this);
            settled_ = queue_.after(up ? kReadSeconds - *up : kReadSeconds, [self] {
                if (self) {
                    self->finishSettling();
                }
            });
            return;
        }
    }
    const Settling settling = *std::exchange(settling_, std::nullopt);
    if (keyboardHold_ && !keyboardHold_->answer(*this, true)) {
        leaveKeeping(settling);
        return;
    }
    // What is typed from now on is an edit of the text shown, with the
    // keyboard focus the hold gave.
    stayed_ = true;
    blind_ = false;
}

void AddTaskPanel::leaveKeeping(const Settling& settling)
{
    if (settling.warned) {
        keep(settling.text, settling.refusal.warning);
    }
    dismiss();
    if (onRefusedAfterLeaving) {
        onRefusedAfterLeaving(settling.refusal.elsewhere);
    }
}

void AddTaskPanel::letKeysAfterGo()
{
    if (keyboardHold_) {
        keyboardHold_->answer(*this, false);
    }
}

void AddTaskPanel::startAnew()
{
    if (settled_) {
        settled_->cancel();
    }
    if (settling_) {
        // The user pressed the shortcut before reading why.
        setAside(*std::exchange(settling_, std::nullopt));
        return;
    }
    if (!showsKept_ && !field()->text().isEmpty()) {
        // Seen, and left for another task: kept for a later opening.
        keep(field()->text(), warnedText_ ? std::optional(view_->warning()) : std::nullopt);
    }
    startOver();
}

void AddTaskPanel::setAside(const Settling& settling)
{
    if (settling.warned) {
        keep(settling.text, settling.refusal.warning);
    }
    letKeysAfterGo();
    startOver();
    if (onRefusedAfterLeaving) {
        onRefusedAfterLeaving(settling.refusal.elsewhere);
    }
}

std::optional<QString> AddTaskPanel::unsavedText() const
{
    return kept_.empty() ? std::nullopt : std::optional(kept_.front().text);
}

QStringList AddTaskPanel::unsavedTexts() const
{
    QStringList texts;
    for (const Kept& kept : kept_) {
        texts << kept.text;
    }
    return texts;
}

std::optional<QString> AddTaskPanel::unsavedReason() const
{
    return kept_.empty() ? std::nullopt : kept_.front().reason;
}

void AddTaskPanel::forgetUnsaved()
{
    if (!kept_.empty()) {
        kept_.pop_front();
    }
    showsKept_ = false;
    keptShownAt_.reset();
}

void AddTaskPanel::letKeptGo()
{
    if (showsKept_) {
        forgetUnsaved();
    }
}

void AddTaskPanel::startOver()
{
    field()->clear();
    clearWarning();
    showsKept_ = false;
    keptPending_ = false;
    keptShownAt_.reset();
    stayed_ = false;
}

void AddTaskPanel::putWarning(const QString& text, const QString& warning)
{
    warnedText_ = text;
    view_->setWarning(warning);
    warningLabel()->show();
}

void AddTaskPanel::showWarning(const QString& text, const QString& warning)
{
    putWarning(text, warning);
    slide(openFrame());
    if (onOpenFrameChange) {
        onOpenFrameChange();
    }
}

bool AddTaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (keptPending_) {
            // Typed before the kept text could show: a new task.
            keptPending_ = false;
        } else if (showsKept_ && keptShownAt_ && !kept_.empty() && field()->text() == kept_.front().text
            && static_cast<qint32>(static_cast<quint32>(key->timestamp()) - (*keptShownAt_ + kSeenMilliseconds)) < 0) {
            // Typed before anyone could have seen the kept text come: a new
            // task, and the kept text waits on.
            takeOutKeptText();
        }
        // Typed before the shortcut that opened the panel again while it was
        // open, Return and Escape end the last opening, not this one: the
        // panel stays, empty, for the keys that follow the shortcut.
        const bool earlier = typedBeforeOpening(*key);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With or without Alt, as the field editor's two newline commands.
            closeWithReturn(key->modifiers().testFlag(Qt::ShiftModifier), earlier);
            return true;
        case Qt::Key_Escape:
            closeWithEscape(earlier);
            return true;
        default:
            break;
        }
    }
    return Panel::eventFilter(watched, event);
}

void AddTaskPanel::textEdited()
{
    if (warnedText_) {
        clearWarning();
    }
    // What is kept for the next opening is what the field holds now; why
    // the text before it was not saved is no answer for it.
    if (showsKept_) {
        const QString text = field()->text();
        if (text.isEmpty()) {
            forgetUnsaved();
        } else {
            kept_.front() = {text, std::nullopt};
        }
    }
}

void AddTaskPanel::clearWarning()
{
    const bool wasShown = warnedText_.has_value();
    warnedText_.reset();
    warningLabel()->hide();
    if (wasShown && isOpen_) {
        slide(openFrame());
        if (onOpenFrameChange) {
            onOpenFrameChange();
        }
    }
}

void AddTaskPanel::applyDirection()
{
    view_->setOpensUp(opensUp_);
}

void AddTaskPanel::applyPalette()
{
    view_->setPalette(palette_);
}

void AddTaskPanel::fade(double alpha, std::function<void()> completion)
{
    animateAlpha(alpha, fadeAnimation(), std::move(completion));
}

void AddTaskPanel::slide(const Rect& frame)
{
    if (ReduceMotion::isOn()) {
        setFrame(frame);
        return;
    }
    animateFrame(frame, Animation::easeOut(kSlideSeconds));
}

void AddTaskPanel::dismiss()
{
    if (!isOpen_) {
        return;
    }
    if (settled_) {
        settled_->cancel();
    }
    if (settling_) {
        // Closed before the user could read why (the focus went): kept, and
        // told elsewhere.
        const Settling settling = *std::exchange(settling_, std::nullopt);
        leaveKeeping(settling);
        return;
    }
    isOpen_ = false;
    stayed_ = false;
    if (fadeIn_) {
        fadeIn_->cancel();
    }
    // Keys held for it that it has not had go back to where they were typed.
    if (keyboardHold_) {
        keyboardHold_->withdraw(*this);
    }
    QPointer<AddTaskPanel> self(this);
    fade(0, [self] {
        // A show() during the fade opened the panel again: it stays, keyed
        // and visible, and no dismissal is reported for it.
        if (!self || self->isOpen_) {
            return;
        }
        self->orderOut();
        if (self->onDismiss) {
            self->onDismiss();
        }
    });
    if (willDismiss) {
        willDismiss();
    }
}

} // namespace brindo

#include "app/Input/AddTaskPanel.h"

#include "app/Input/AddTaskPanelView.h"
#include "platform/Animation/Animation.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Shortcuts/KeyboardHold.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

namespace brindo {

namespace {

// Above the character, placed exactly where asked. It may have the focus
// while open: the keyboard hold gives it once the panel shows.
PanelConfiguration addPanelConfiguration()
{
    return {PanelLevel::status, true, false, KeyPolicy::whileAllowed};
}

// The short fades take the window system's default curve.
Animation fadeAnimation()
{
    return Animation::standard(AddTaskPanel::kFadeSeconds).ignoringReduceMotion();
}

// A title ended before the panel showed comes to it without the focus, and
// the toolkit hands those keys to the window of ours that has the focus (the
// settings window, say): while the panel is open, this filter on the whole
// application passes the ones the hold marked on to the field. It is not the panel itself, which filters the field's own
// events: on the application too, it would handle each of them twice.
class HeldKeyRelay final : public QObject {
public:
    explicit HeldKeyRelay(AddTaskPanel& panel)
        : QObject(&panel)
        , panel_(panel)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The panel's own window passes them on itself while the field has
        // the focus there.
        const bool throughField = watched == panel_.windowHandle() && panel_.field()->hasFocus();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !throughField
            && qobject_cast<QWindow*>(watched) != nullptr
            && (static_cast<QKeyEvent*>(event)->nativeModifiers() & KeyboardHold::kHeldKeyMark) != 0) {
            QCoreApplication::sendEvent(panel_.field(), event);
            return true;
        }
        return false;
    }

private:
    AddTaskPanel& panel_;
};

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
    , heldKeys_(new HeldKeyRelay(*this))
    , keyboardHold_(keyboardHold)
{
    setAccessibleName(QStringLiteral("add a task"));
    setWindowTitle(QStringLiteral("brindo add a task"));
    setContentView(view_);
    setOutline([this] { return visibleOutline(); });
    view_->field()->installEventFilter(this);
    connect(view_->field(), &QLineEdit::textEdited, this, &AddTaskPanel::textEdited);
    if (keyboardHold_) {
        QPointer<AddTaskPanel> self(this);
        keyboardHold_->onClickedAway = [self](QWidget& window) {
            if (self && &window == self.data()) {
                self->close();
            }
        };
    }
    applyDirection();
    applyPalette();
}

AddTaskPanel::~AddTaskPanel()
{
    if (fadeIn_) {
        fadeIn_->cancel();
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(heldKeys_);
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
        // Pressed again inside the title: what follows goes on in this field.
        takeKeyboard(false);
        return;
    }
    openedAt_.reset();
    isOpen_ = true;
    keyboardGivenBack_ = false;
    closingAnnounced_ = false;
    delayPassed_ = false;
    areaOpen_ = areaOpen;
    revealed_ = false;
    setBlind(false);
    showsKept_ = false;
    keptShownAt_.reset();
    shapeFrame_ = shape;
    field()->clear();
    composer_.reset();
    clearWarning();
    // Still fading out from the last add, without a compositor: it stays on
    // the screen rather than leave it for a moment.
    setAlpha(cutsToShape() ? 1 : 0);
    setFrame(openFrame());
    outlineChanged();
    // Before it maps: the hold gives it the focus as soon as it shows.
    setAllowsKey(true);
    orderFront();
    // Without a compositor an unblended panel is off the screen until it is
    // half opaque, and the hold sends keys only to a window that shows: it
    // goes on at once, cut to nothing until it is revealed.
    if (cutsToShape()) {
        setAlpha(1);
    }
    // Its keys may come to another window of ours that has the focus.
    QCoreApplication::instance()->installEventFilter(heldKeys_);
    // A kept text comes back with why it was not saved, unless what was
    // typed for this opening came first: that is a new task.
    keptPending_ = !kept_.empty();
    takeKeyboard(true);
    // Closed unseen: a click ended the press it was to answer.
    if (!isOpen_) {
        return;
    }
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
    // A title that ended before the panel could show is taken unseen.
    if (blind_) {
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
    field()->setFocus(Qt::OtherFocusReason);
    showCaret(true);
    if (!keyboardHold_) {
        return;
    }
    // The keys held since the shortcut come first, once the panel shows,
    // and then as they are typed.
    if (const std::optional<KeyboardHold::Opening> pressed = keyboardHold_->handTo(*this)) {
        openedAt_ = pressed->pressTime;
        if (opening) {
            setBlind(pressed->closed);
        } else if (!pressed->closed) {
            setBlind(false);
        }
        if (pressed->typedAhead || pressed->closed) {
            keptPending_ = false;
        }
        return;
    }
    // Opened with no press waiting: typing is the field's from now on,
    // unless a click ended the press it was to answer.
    if (opening && !keyboardHold_->holdFor(*this)) {
        dismiss();
    }
}

void AddTaskPanel::setBlind(bool blind)
{
    blind_ = blind;
    if (!blind) {
        return;
    }
    // A title that ended before the panel showed comes without the focus,
    // and an input method, which works only where the focus is, would keep
    // some of its keys and give them to nobody. The field gives up the
    // toolkit's focus, so that no input method has them, and the held keys
    // reach it through the relay; its dead keys and Compose sequences are
    // composed here instead.
    field()->clearFocus();
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void AddTaskPanel::showCaret(bool shown)
{
    // Also before the focus comes, and for a title that comes without it.
    QFocusEvent focus(shown ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field(), &focus);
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
    // Taken out as an edit, not cleared: clearing resets the input method,
    // which would lose a letter it is composing as the new title's first.
    field()->selectAll();
    field()->del();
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
    closeWithReturn(makeCurrent);
}

void AddTaskPanel::escapePressed()
{
    closeWithEscape();
}

void AddTaskPanel::close()
{
    dismiss();
}

void AddTaskPanel::closeWithReturn(bool makeCurrent)
{
    // One submission per opening: a Return that bounces or repeats must not
    // add the task again.
    if (!isOpen_) {
        return;
    }
    const QString text = field()->text();
    std::optional<Refusal> refusal;
    if ((!warnedText_ || *warnedText_ != text) && warningBeforeAdding) {
        refusal = warningBeforeAdding(text);
    }
    // Done with the key before the text is handed over, which may wait
    // seconds on another program: what is typed next goes on at once to the
    // window the user was in, and the field is seen to close. It closes the
    // toolkit's way only after the hand-over: closed and shown anew for a
    // title typed meanwhile, it would lose what an input method held of it.
    giveKeyboardBack();
    conceal();
    announceClosing();
    if (!refusal && onSubmit) {
        refusal = onSubmit(text, makeCurrent);
    }
    if (!refusal) {
        letKeptGo();
        dismiss();
        return;
    }
    // What follows the Return is the user's, typed elsewhere: the field
    // closes on the text all the same, keeping it, and the user is told.
    keep(text, refusal->warning);
    dismiss();
    if (onNotAdded) {
        onNotAdded(refusal->elsewhere);
    }
}

void AddTaskPanel::closeWithEscape()
{
    if (!isOpen_) {
        return;
    }
    // Escape lets a text that could not be saved go; a click elsewhere does not.
    letKeptGo();
    dismiss();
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

void AddTaskPanel::setUnsavedReason(const QString& reason)
{
    if (!kept_.empty()) {
        kept_.front().reason = reason;
    }
}

void AddTaskPanel::letKeptGo()
{
    if (showsKept_) {
        forgetUnsaved();
    }
}

void AddTaskPanel::putWarning(const QString& text, const QString& warning)
{
    warnedText_ = text;
    view_->setWarning(warning);
    warningLabel()->show();
}

bool AddTaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == field() && type == QEvent::MouseButtonPress && isOpen_ && keyboardHold_) {
        // Chosen with a click: what is typed from now up to a closing key is its own.
        keyboardHold_->holdFor(*this);
    }
    if (watched == field() && type == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        if (keyboardHold_) {
            // An input method shows text it has not committed: its closing
            // key must leave the focus here until the text is in.
            keyboardHold_->setUncommitted(!input->preeditString().isEmpty());
        }
        // A letter composed from a dead key, or an input method's text,
        // comes as no key of its own: it was typed now all the same.
        if (!input->commitString().isEmpty() || !input->preeditString().isEmpty()) {
            typed(std::nullopt);
        }
    }
    if (watched == field() && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        typed(static_cast<quint32>(key->timestamp()));
        // Held keys sent without the focus have not met the input method:
        // dead keys and Compose sequences are composed here.
        if ((key->nativeModifiers() & KeyboardHold::kHeldKeyMark) != 0) {
            const KeyComposer::Result composed = composer_.feed(key->nativeVirtualKey());
            if (composed.step == KeyComposer::Step::composing) {
                return true;
            }
            if (composed.step == KeyComposer::Step::composed) {
                QInputMethodEvent commit;
                commit.setCommitString(composed.text);
                QCoreApplication::sendEvent(field(), &commit);
                return true;
            }
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With or without Alt, as the field editor's two newline commands.
            closeWithReturn(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            closeWithEscape();
            return true;
        default:
            break;
        }
    }
    return Panel::eventFilter(watched, event);
}

void AddTaskPanel::typed(std::optional<quint32> time)
{
    if (keptPending_) {
        // Typed before the kept text could show: a new task.
        keptPending_ = false;
        return;
    }
    if (!showsKept_ || !keptShownAt_ || kept_.empty() || field()->text() != kept_.front().text) {
        return;
    }
    if (!time && keyboardHold_) {
        time = keyboardHold_->serverTime();
    }
    if (time && static_cast<qint32>(*time - (*keptShownAt_ + kSeenMilliseconds)) < 0) {
        // Typed before anyone could have seen the kept text come: a new
        // task, and the kept text waits on.
        takeOutKeptText();
    }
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
    isOpen_ = false;
    if (fadeIn_) {
        fadeIn_->cancel();
    }
    showCaret(false);
    setAllowsKey(false);
    QCoreApplication::instance()->removeEventFilter(heldKeys_);
    // Done with its keys: a title still being typed ends, and presses it
    // asked for and has not had open a field anew.
    giveKeyboardBack();
    QPointer<AddTaskPanel> self(this);
    fade(0, [self] {
        // A show() during the fade opened the panel again: it stays, and no
        // dismissal is reported for it.
        if (!self || self->isOpen_) {
            return;
        }
        self->orderOut();
        if (self->onDismiss) {
            self->onDismiss();
        }
    });
    announceClosing();
}

void AddTaskPanel::announceClosing()
{
    if (!closingAnnounced_) {
        closingAnnounced_ = true;
        if (willDismiss) {
            willDismiss();
        }
    }
}

void AddTaskPanel::giveKeyboardBack()
{
    if (keyboardHold_ && !keyboardGivenBack_) {
        keyboardGivenBack_ = true;
        keyboardHold_->withdraw(*this);
    }
}

} // namespace brindo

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
        takeKeyboard();
        return;
    }
    openedAt_.reset();
    isOpen_ = true;
    delayPassed_ = false;
    areaOpen_ = areaOpen;
    revealed_ = false;
    shapeFrame_ = shape;
    // Opened for a shortcut pressed before a refusal was told, the panel
    // gets keys typed for a new task: it starts empty, the kept text waiting
    // for the next opening.
    showsKept_ = !keptAside_ && !kept_.empty();
    field()->setText(showsKept_ ? kept_.front().text : QString());
    clearWarning();
    // A kept text comes back with why it was not saved, the line there from
    // the start: it may have been said only by a toast the user missed.
    if (showsKept_ && kept_.front().reason) {
        putWarning(kept_.front().text, *kept_.front().reason);
    }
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
    takeKeyboard();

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
    revealed_ = true;
    outlineChanged();
    fade(1);
}

void AddTaskPanel::takeKeyboard()
{
    makeKey();
    field()->setFocus(Qt::OtherFocusReason);
    // The keys held since the shortcut come first, once the panel shows.
    if (keyboardHold_) {
        if (const std::optional<quint32> pressed = keyboardHold_->handTo(*this)) {
            openedAt_ = pressed;
        }
    }
}

bool AddTaskPanel::typedBeforeOpening(const QKeyEvent& key) const
{
    // Window-system times count milliseconds and wrap around.
    return openedAt_ && static_cast<qint32>(static_cast<quint32>(key.timestamp()) - *openedAt_) < 0;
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
    // One submission per opening: the field keeps the keyboard while the
    // panel fades out, and a Return that bounces or repeats must not add the
    // task again. A refused text keeps the panel open for another try.
    if (isOpen_ && submit(makeCurrent)) {
        dismiss();
    }
}

bool AddTaskPanel::submit(bool makeCurrent)
{
    const QString text = field()->text();
    if (!warnedText_ || *warnedText_ != text) {
        if (warningBeforeAdding) {
            if (const std::optional<QString> warning = warningBeforeAdding(text)) {
                showWarning(text, *warning);
                return false;
            }
        }
    }
    // Handed over while still open, so a text that cannot be taken stays.
    if (onSubmit) {
        if (const std::optional<Refusal> refusal = onSubmit(text, makeCurrent)) {
            const Kept kept {text, refusal->warning};
            if (showsKept_) {
                kept_.front() = kept;
            } else {
                kept_.push_front(kept);
                showsKept_ = true;
            }
            // Asked of the window system only now: the owner may have taken
            // longer than the keyboard hold waits, and the keyboard has gone
            // back to the program in front, where the user types on and does
            // not look at this panel. Its loss of the focus, still queued,
            // would close it as after a success.
            if (isOpen_ && hasSystemFocus()) {
                showWarning(text, refusal->warning);
            } else {
                dismiss();
                // Openings already asked for by then were typed for without
                // the refusal in sight.
                keptAside_ = true;
                QPointer<AddTaskPanel> self(this);
                queue_.async([self] {
                    if (self) {
                        self->keptAside_ = false;
                    }
                });
                if (onRefusedAfterLeaving) {
                    onRefusedAfterLeaving(refusal->elsewhere);
                }
            }
            return false;
        }
    }
    letKeptGo();
    return true;
}

std::optional<QString> AddTaskPanel::unsavedText() const
{
    return kept_.empty() ? std::nullopt : std::optional(kept_.front().text);
}

QStringList AddTaskPanel::unsavedTexts() const
{
    QStringList texts;
    for (const Kept& kept : kept_) {
        texts.append(kept.text);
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

void AddTaskPanel::escapePressed()
{
    // Escape lets a text that could not be saved go; losing the focus does not.
    letKeptGo();
    dismiss();
}

bool AddTaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Typed before the shortcut that opened the panel again while it was
        // open, Return and Escape end the last opening, not this one: the
        // panel stays, empty, for the keys that follow the shortcut.
        const bool earlier = typedBeforeOpening(*key);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With or without Alt, as the field editor's two newline commands.
            if (!earlier) {
                returnPressed(key->modifiers().testFlag(Qt::ShiftModifier));
            } else if (isOpen_ && submit(key->modifiers().testFlag(Qt::ShiftModifier))) {
                startOver();
            }
            keysAfterClosingKey();
            return true;
        case Qt::Key_Escape:
            if (!earlier) {
                escapePressed();
            } else if (isOpen_) {
                letKeptGo();
                startOver();
            }
            keysAfterClosingKey();
            return true;
        default:
            break;
        }
    }
    return Panel::eventFilter(watched, event);
}

void AddTaskPanel::keysAfterClosingKey()
{
    // The keys typed after it wait for the answer; a closing panel has given
    // them back already.
    if (isOpen_ && keyboardHold_) {
        keyboardHold_->stillOpen(*this);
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

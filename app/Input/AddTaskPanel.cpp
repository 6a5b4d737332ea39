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
    onResignKey = [this] { dismiss(); };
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
    isOpen_ = true;
    hadKeys_ = false;
    delayPassed_ = false;
    areaOpen_ = areaOpen;
    revealed_ = false;
    shapeFrame_ = shape;
    field()->setText(unsavedText_.value_or(QString()));
    clearWarning();
    setAlpha(0);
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

void AddTaskPanel::changeEvent(QEvent* event)
{
    Panel::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        takeHeldKeys();
    }
}

void AddTaskPanel::takeKeyboard()
{
    makeKey();
    field()->setFocus(Qt::OtherFocusReason);
    takeHeldKeys();
}

void AddTaskPanel::takeHeldKeys()
{
    if (!isOpen_ || !isKey()) {
        return;
    }
    hadKeys_ = true;
    if (keyboardHold_) {
        keyboardHold_->handTo(*this);
    }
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
    if (!isOpen_) {
        return;
    }
    const QString text = field()->text();
    if (!warnedText_ || *warnedText_ != text) {
        if (warningBeforeAdding) {
            if (const std::optional<QString> warning = warningBeforeAdding(text)) {
                showWarning(text, *warning);
                return;
            }
        }
    }
    // Handed over while still open, so a text that cannot be taken stays.
    if (onSubmit) {
        if (const std::optional<QString> refusal = onSubmit(text, makeCurrent)) {
            unsavedText_ = text;
            if (isOpen_) {
                showWarning(text, *refusal);
            }
            return;
        }
    }
    unsavedText_.reset();
    dismiss();
}

void AddTaskPanel::showWarning(const QString& text, const QString& warning)
{
    warnedText_ = text;
    view_->setWarning(warning);
    warningLabel()->show();
    slide(openFrame());
    if (onOpenFrameChange) {
        onOpenFrameChange();
    }
}

void AddTaskPanel::escapePressed()
{
    // Escape lets a text that could not be saved go; losing the focus does not.
    unsavedText_.reset();
    dismiss();
}

bool AddTaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With or without Alt, as the field editor's two newline commands.
            returnPressed(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            escapePressed();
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
    // What is kept for the next opening is what the field holds now.
    if (unsavedText_) {
        const QString text = field()->text();
        unsavedText_ = text.isEmpty() ? std::nullopt : std::optional(text);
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
    // Closed before it ever had the keyboard: the keys held for it go nowhere.
    if (!hadKeys_ && keyboardHold_) {
        keyboardHold_->release();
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

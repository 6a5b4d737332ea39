#pragma once

#include "app/Drawing/Palette.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/Panel.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Shortcuts/KeyComposer.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace brindo {

class AddTaskPanelView;
class KeyboardHold;

// The small window in which a new task is typed after the add shortcut. It
// lies exactly against the character's compact frame (below it, or above it
// when opening upwards), as wide as that frame and 36 high. Its keys come
// from the shortcut's keyboard hold: what is typed from the shortcut up to
// the closing key (Return, Enter, Escape) comes to the field in order,
// however late the panel shows, with the keyboard focus from when it shows
// (input methods and compose work as in any field), and what follows the
// closing key goes on to the window the user was in. The fade-in starts a moment after the shortcut, once the bar it
// lies in has opened, so the panel does not flash up for a shortcut pressed
// by accident; a title that ends before then is taken without it showing.
//
// It knows nothing of tasks: Return hands the typed text to onSubmit (Shift
// held: make it current), after at most one warning per text. Every closing
// key ends an opening, and so does a click elsewhere: a field can have no
// keys after its closing key, and the focus going elsewhere ends it as a
// click elsewhere does. A text the owner did not take (a warning, or
// it could not be saved) is kept, newest first, and the owner tells the user
// elsewhere (onNotAdded); it comes back with its reason at a later opening,
// where one Return tries it again, unless keys were typed for that opening
// before the user could see it (those are a new task).
class AddTaskPanel : public Panel {
    Q_OBJECT
public:
    static constexpr double kHeight = 36;
    // The warning line grows the panel on its open side.
    static constexpr double kWarningHeight = 18;
    static constexpr double kCornerRadius = 10;
    static constexpr double kFieldInset = 10;
    static constexpr double kFieldCentre = 18;
    static constexpr double kWarningEdge = 30;
    static constexpr double kDividerHeight = 1;
    static constexpr double kFadeSeconds = 0.08;
    static constexpr double kSlideSeconds = 0.18;
    // The delay the owner passes to show().
    static constexpr double kShowDelay = 0.22;
    // A kept text shown again counts as seen this long after it shows: keys
    // typed before then are a new task, not an edit of it.
    static constexpr int kSeenMilliseconds = 250;
    static constexpr int kWarningPixelSize = 11;

    static const QString& placeholder();

    // `keyboardHold` holds the keys typed right after the shortcut; none
    // when nothing holds them.
    AddTaskPanel(const Screens& screens, MainQueue& queue,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system(), KeyboardHold* keyboardHold = nullptr);
    ~AddTaskPanel() override;

    // Opens against `shape` (the character's compact frame), taking keys at
    // once but seen nowhere, and fades in `delay` seconds later; when the area
    // it lies in is still opening (`areaOpen` false), not before
    // areaOpened(). Without a compositor it cannot fade: it shows at once
    // then. Already open: only takes the focus back.
    void show(const Rect& shape, double delay, bool areaOpen = true);
    // The area the open panel lies in has finished opening.
    void areaOpened();
    // Moves an open panel against `shape` (where the character is now) at
    // once; a closed panel ignores it.
    void follow(const Rect& shape);

    bool opensUp() const { return opensUp_; }
    // Re-arranges the content at once, changed or not.
    void setOpensUp(bool opensUp);
    const Palette& palette() const { return palette_; }
    void setPalette(const Palette& palette);

    // Why the owner could not take a text: in the warning line under it when
    // it comes back, and where the user looks once the panel has closed
    // (naming the text, which is no longer in sight).
    struct Refusal {
        QString warning;
        QString elsewhere;

        bool operator==(const Refusal&) const = default;
    };
    // Takes the text before the panel closes; answers why it could not be
    // taken, and the text is then kept.
    std::function<std::optional<Refusal>(const QString& text, bool makeCurrent)> onSubmit;
    // A text was not added: the panel closed keeping it and its warning, and
    // the user, who types elsewhere now, is yet to be told `elsewhere`.
    std::function<void(const QString& elsewhere)> onNotAdded;
    // After the panel has faded out and left the screen.
    std::function<void()> onDismiss;
    // As soon as the panel starts to close, or is seen to: at its Return,
    // ahead of the hand-over, it leaves the screen (concealed) while it is
    // still open.
    std::function<void()> willDismiss;
    // Asked before a text is handed over, once per text: why to think again
    // before adding it (the warning line), and how to say so elsewhere.
    std::function<std::optional<Refusal>(const QString&)> warningBeforeAdding;
    // The open panel grows or shrinks by the warning line: it slides to its
    // new openFrame() over kSlideSeconds (at once where motion is reduced).
    std::function<void()> onOpenFrameChange;

    bool isOpen() const { return isOpen_; }
    const std::optional<QString>& warnedText() const { return warnedText_; }
    // The text the owner could not take, kept for a later opening; the
    // newest first when there are several (a second add typed while the
    // first one's save still waited, refused too).
    std::optional<QString> unsavedText() const;
    // Every text kept, newest first.
    QStringList unsavedTexts() const;
    // Why it could not be taken, shown again with it; none once it has been
    // edited (that text has not been tried).
    std::optional<QString> unsavedReason() const;
    // The owner has taken that kept text after all, or the user let it go:
    // the next opening shows the one kept before it, if any.
    void forgetUnsaved();
    // It was tried again and failed for `reason`: shown with that from now on.
    void setUnsavedReason(const QString& reason);
    const Rect& shapeFrame() const { return shapeFrame_; }
    // Where the panel lies while open: against the shape, 36 high, or 54
    // while a warning shows.
    Rect openFrame() const;
    static Rect openFrame(const Rect& shape, bool opensUp, bool warning);

    // The warning shown, in full.
    QString warningText() const;
    QLineEdit* field() const;
    QLabel* warningLabel() const;

    // The field's Return (Shift held or not) and Escape. Return does nothing
    // once the panel has started to close.
    void returnPressed(bool makeCurrent);
    void escapePressed();
    // Closes without adding, as a click elsewhere does: a kept text it shows
    // stays kept.
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cut to its outline once revealed; to nothing before.
    QPainterPath visibleOutline() const;
    void revealWhenReady();
    // Asks for the keys held since the shortcut (`opening`: for a new
    // opening, which holds the keyboard from now when none are).
    void takeKeyboard(bool opening);
    // The field shows its caret while its keys come, also before the
    // window system gives it the focus.
    void showCaret(bool shown);
    // The opening's title ended before it could show (or not).
    void setBlind(bool blind);
    void closeWithReturn(bool makeCurrent);
    void closeWithEscape();
    // The text kept, shown by this opening from now on.
    void keep(const QString& text, const std::optional<QString>& reason);
    // The kept text comes into the field as the panel shows, unless keys
    // came first; keys typed before it could be seen take it out again.
    void showKeptText();
    void takeOutKeptText();
    // Something was typed into the field at `time` (window-system time;
    // none: now): before the kept text could be seen, it is a new task.
    void typed(std::optional<quint32> time);
    void textEdited();
    // The kept text this opening shows is taken or let go.
    void letKeptGo();
    // The warning line says `warning` about `text`; the panel's frame is
    // left to the caller.
    void putWarning(const QString& text, const QString& warning);
    void clearWarning();
    void applyDirection();
    void applyPalette();
    void fade(double alpha, std::function<void()> completion = {});
    void slide(const Rect& frame);
    void dismiss();
    // Once an opening: its closing key is done with, or it closes.
    void giveKeyboardBack();
    // Once an opening: willDismiss, as it is seen to close.
    void announceClosing();

    MainQueue& queue_;
    AddTaskPanelView* view_;
    // Passes the held keys that reach another window of ours on to the
    // field, while the panel is open.
    QObject* heldKeys_;
    // Composes the held keys that come without the focus.
    KeyComposer composer_;
    std::optional<QString> warnedText_;
    struct Kept {
        QString text;
        std::optional<QString> reason;
    };
    std::deque<Kept> kept_;
    // This opening shows kept_.front().
    bool showsKept_ = false;
    // kept_.front() comes into the field as the panel shows.
    bool keptPending_ = false;
    // When it came (window-system time), while it is as it came.
    std::optional<quint32> keptShownAt_;
    bool opensUp_ = false;
    Palette palette_ = Palette::black();
    bool isOpen_ = false;
    Rect shapeFrame_;
    WorkItemHandle fadeIn_;
    KeyboardHold* keyboardHold_;
    // Of the opening now: the shortcut press it answers (window-system
    // time), whether its title ended before it could show, whether the delay
    // has passed and its area has opened, and whether it shows.
    std::optional<quint32> openedAt_;
    bool blind_ = false;
    bool delayPassed_ = false;
    bool areaOpen_ = true;
    bool revealed_ = false;
    bool keyboardGivenBack_ = false;
    bool closingAnnounced_ = false;
};

} // namespace brindo

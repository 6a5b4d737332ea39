#pragma once

#include "app/Drawing/Palette.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/Panel.h"
#include "platform/Scheduling/MainQueue.h"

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
// when opening upwards), as wide as that frame and 36 high, and takes keys at
// once while it is still invisible: the fade-in starts a moment later, once
// the bar it lies in has opened, so a quick typist loses nothing and the
// panel does not flash up for a shortcut pressed by accident. The keys typed
// before it has the keyboard focus wait in the shortcut's keyboard hold and
// come to the field first, in order; keys that ended in Return or Escape
// before it showed come without the focus, which stays where the user went
// on typing, and the panel shows only if it has something to say.
//
// It knows nothing of tasks: Return hands the typed text to onSubmit (Shift
// held: make it current), after at most one warning per text. Return and
// Escape end an opening, and so does losing the keyboard focus. The shortcut
// pressed again after a Return the panel has not read yet, or after one it
// answered by staying, opens anew: what follows it is a new task, in an empty
// field. What is typed after a Return or an Escape waits in the keyboard hold
// for the panel's answer: the panel stays only to show why it did not add the
// text (a warning, or the owner could not take it) and only when nothing was
// typed after the key by the time the user could read that; otherwise it
// closes and what was typed goes back where it was typed.
//
// A text the owner could not take is never lost while brindo runs: kept,
// newest first, it comes back with its reason at a later opening, unless
// keys were typed for that opening before the user could see it (those are
// a new task). A text the panel closes on without the user there to see why
// (a warning or a refusal met by more typing, or an answer that came after
// the keyboard went back) is kept too, and the owner tells the user
// elsewhere (onRefusedAfterLeaving).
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
    // How long why a text was not added shows before the panel stays for it:
    // keys typed sooner were typed without reading it, for where the user
    // went on typing.
    static constexpr double kReadSeconds = 0.35;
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

    // Why the owner could not take a text: in the warning line under it, and
    // where the user looks once the panel has closed (naming the text, which
    // is no longer in sight).
    struct Refusal {
        QString warning;
        QString elsewhere;

        bool operator==(const Refusal&) const = default;
    };
    // Takes the text before the panel closes; answers why it could not be
    // taken, and the text is then kept.
    std::function<std::optional<Refusal>(const QString& text, bool makeCurrent)> onSubmit;
    // A text was not added and the panel closed on it without the user
    // there to read why: it has kept the text and its warning, and the user,
    // who types elsewhere, is yet to be told `elsewhere`.
    std::function<void(const QString& elsewhere)> onRefusedAfterLeaving;
    // After the panel has faded out and left the screen.
    std::function<void()> onDismiss;
    // As soon as the panel starts to close.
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
    // Why a text was not added shows, and the panel waits to see whether
    // keys follow before it stays for it.
    bool isSettling() const { return settling_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text not added, shown with why while the panel waits to see whether
    // keys follow.
    struct Settling {
        QString text;
        Refusal refusal;
        // A warning, which keeps nothing unless the panel closes on it.
        bool warned = false;
    };

    // Cut to its outline once revealed; to nothing before.
    QPainterPath visibleOutline() const;
    void revealWhenReady();
    // Asks for the keys held since the shortcut, and for the keyboard focus
    // when they do not come with it.
    void takeKeyboard(bool opening);
    // Whether `key` was typed before the shortcut press of this opening.
    bool typedBeforeOpening(const QKeyEvent& key) const;
    // Return (`earlier`: typed before the shortcut of the opening under way)
    // and Escape.
    void closeWithReturn(bool makeCurrent, bool earlier);
    void closeWithEscape(bool earlier);
    // The opening is over, its text taken or let go: the panel closes, or
    // starts over for the later opening already asked for.
    void endOpening(bool earlier);
    // The text kept, shown by this opening from now on.
    void keep(const QString& text, const std::optional<QString>& reason);
    // The panel waited on why a text was not added: it stays for it, or
    // closes keeping it.
    void finishSettling();
    // Closes, keeping the text, and the user is told elsewhere.
    void leaveKeeping(const Settling& settling);
    // Keeps the text for a later opening, lets what was typed after its
    // closing key go back and starts over for the opening under way; the
    // user is told elsewhere.
    void setAside(const Settling& settling);
    // The last closing key is answered: what was typed after it goes back.
    void letKeysAfterGo();
    // Empty again, for the opening under way.
    void startOver();
    // A shortcut press after a closing key the panel stayed for: what it
    // showed waits for a later opening.
    void startAnew();
    // The kept text comes into the field as the panel shows, unless keys
    // came first; keys typed before it could be seen take it out again.
    void showKeptText();
    void takeOutKeptText();
    void textEdited();
    // The kept text this opening shows is taken or let go.
    void letKeptGo();
    // The warning line says `warning` about `text`: putWarning() leaves the
    // panel's frame to the caller, showWarning() slides the panel to fit.
    void putWarning(const QString& text, const QString& warning);
    void showWarning(const QString& text, const QString& warning);
    void clearWarning();
    void applyDirection();
    void applyPalette();
    void fade(double alpha, std::function<void()> completion = {});
    void slide(const Rect& frame);
    void dismiss();

    MainQueue& queue_;
    AddTaskPanelView* view_;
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
    // time), whether its keys came without the focus, whether the delay has
    // passed and its area has opened, and whether it shows.
    std::optional<quint32> openedAt_;
    bool blind_ = false;
    bool delayPassed_ = false;
    bool areaOpen_ = true;
    bool revealed_ = false;
    // After a closing key: why the text was not added shows, and the panel
    // waits on it; or it stayed for it.
    std::optional<Settling> settling_;
    WorkItemHandle settled_;
    bool stayed_ = false;
};

} // namespace brindo

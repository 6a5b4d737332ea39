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
// come to the field first, in order. The shortcut pressed again while the
// panel is open, straight after a Return the panel has not read yet, opens
// anew: that Return adds what was typed before it, and the panel stays open,
// empty, for what follows the shortcut.
//
// It knows nothing of tasks: Return hands the typed text to onSubmit (Shift
// held: make it current), after at most one warning per text. Return,
// Escape and losing the keyboard focus close it. What is typed after a
// Return or an Escape waits in the keyboard hold for the panel's answer: the
// panel stays and takes it, or closes and it goes back to the program in
// front, none of it lost in the fading panel. A text the owner could not
// take is not lost: the panel stays open with it and says why in the
// warning line, and opens with it again, saying why again, until it is taken
// or let go (Escape). When the owner's answer comes after the keyboard went
// back to the program in front (a save that waited long), the panel closes
// at once with the text kept, and the owner tells the user elsewhere.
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
    // taken, and the panel then stays open with it.
    std::function<std::optional<Refusal>(const QString& text, bool makeCurrent)> onSubmit;
    // The owner could not take a text, and by then the panel no longer had
    // the keyboard: it has closed, keeping the text and its warning, and the
    // user, who types elsewhere, is yet to be told `elsewhere`.
    std::function<void(const QString& elsewhere)> onRefusedAfterLeaving;
    // After the panel has faded out and left the screen.
    std::function<void()> onDismiss;
    // As soon as the panel starts to close.
    std::function<void()> willDismiss;
    std::function<std::optional<QString>(const QString&)> warningBeforeAdding;
    // The open panel grows or shrinks by the warning line: it slides to its
    // new openFrame() over kSlideSeconds (at once where motion is reduced).
    std::function<void()> onOpenFrameChange;

    bool isOpen() const { return isOpen_; }
    const std::optional<QString>& warnedText() const { return warnedText_; }
    // The text the owner could not take, kept for the next opening; the
    // newest first when there are several (a second add typed while the
    // first one's save still waited, refused too).
    std::optional<QString> unsavedText() const;
    // Every text kept, in that order.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cut to its outline once revealed; to nothing before.
    QPainterPath visibleOutline() const;
    void revealWhenReady();
    // Asks for the keyboard focus, for the field, and for the keys held
    // since the shortcut.
    void takeKeyboard();
    // Whether `key` was typed before the shortcut press of this opening.
    bool typedBeforeOpening(const QKeyEvent& key) const;
    // Hands the text over after at most one warning; whether it was taken.
    bool submit(bool makeCurrent);
    // Empty again, for the opening under way.
    void startOver();
    // A Return or Escape has been handled: the panel says whether it stays.
    void keysAfterClosingKey();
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
    // Until the openings already asked for have been handled.
    bool keptAside_ = false;
    bool opensUp_ = false;
    Palette palette_ = Palette::black();
    bool isOpen_ = false;
    Rect shapeFrame_;
    WorkItemHandle fadeIn_;
    KeyboardHold* keyboardHold_;
    // Of the opening now: the shortcut press it answers (window-system
    // time), whether the delay has passed and its area has opened, and
    // whether it shows.
    std::optional<quint32> openedAt_;
    bool delayPassed_ = false;
    bool areaOpen_ = true;
    bool revealed_ = false;
};

} // namespace brindo

#pragma once

#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace brindo {

// Whose keys are whose, after a shortcut that opens a window for typing:
//
// From the shortcut's press until the window shows every key is brindo's:
// it reaches no other program, and goes to the window that asked for it,
// once and in order. The window then takes the keyboard focus, as any text
// field does, and has what follows through it, up to the key that ends the
// title (Return, Enter on the keypad, Escape). From that key's press on the
// keyboard is the user's again, in the window that had the focus before,
// and nothing is ever typed again.
//
// Titles typed one after another while brindo is busy wait, each for its
// window, in order; a title a closing key ended before its window showed is
// still that window's, and comes to it without the focus. A press during a
// drag of ours holds nothing and opens nothing. A click elsewhere, or the
// focus going to another window, ends the title.
class KeyboardHold {
public:
    // The keys of a press that no window takes are dropped, never typed
    // anywhere, once its handlers have run and this long has passed.
    static constexpr double kTimeoutSeconds = 2.0;

    // Marks the key events a hold sends to its window (in their state's
    // spare top bit): a window of ours that has the keyboard focus receives
    // them in place of the window they were sent to, and passes them on.
    static constexpr quint32 kHeldKeyMark = 0x8000;

    // A press of the shortcut whose keys a window has asked for.
    struct Opening {
        // The press's window-system time: keys typed before it are none of
        // this opening's.
        quint32 pressTime = 0;
        // Keys were typed for it before the window asked.
        bool typedAhead = false;
        // They end in a closing key already: the user has moved on.
        bool closed = false;

        bool operator==(const Opening&) const = default;
    };

    virtual ~KeyboardHold() = default;

    // Whether any press's keys wait for a window now.
    virtual bool isHolding() const = 0;
    // The window-system time now, as near as the hold can tell from the keys
    // it has seen; nothing before it has seen any.
    virtual std::optional<quint32> serverTime() = 0;
    // `window` opens for the keys of the oldest press no window has asked
    // for: they come to it in order once it shows, and then as they are
    // typed, up to their closing key. Nothing when no press waits.
    virtual std::optional<Opening> handTo(QWidget& window) = 0;
    // The user chose `window` (clicked it, or it opened with no press
    // waiting): it takes the focus once it shows, as after the shortcut,
    // up to a closing key. False when the press being handled was ended by
    // a click before its window showed: the window is not to open.
    virtual bool holdFor(QWidget& window) = 0;
    // The press being handled opens no window for its keys.
    virtual void release() = 0;
    // `window` is done with what it had (it handled its closing key, or it
    // closes): a title still being typed for it ends there, and presses it
    // asked for and has not had are reported again, for a window to open.
    virtual void withdraw(QWidget& window) = 0;
    // A drag of ours is under way (or over): a press while it runs opens no
    // window, so what is typed after it goes on to the program in front.
    virtual void setDragging(bool dragging) = 0;
    // The window with the focus shows text an input method has not yet
    // committed: its closing key goes to it, and the focus stays until it
    // is done with it (withdraw), so that the text is committed there.
    virtual void setUncommitted(bool uncommitted) = 0;

    // On the main thread: the user clicked outside `window` while its title
    // was being typed, or gave the focus to another window. The keyboard is
    // the user's again from then on, and nothing more comes to the window.
    std::function<void(QWidget& window)> onClickedAway;
};

// For tests: holding is what the test or a fake shortcut press says, and
// each hand-over, hold, release and withdrawal is recorded.
class FakeKeyboardHold final : public KeyboardHold {
public:
    bool isHolding() const override { return holding; }
    std::optional<quint32> serverTime() override { return now; }
    std::optional<Opening> handTo(QWidget& window) override
    {
        if (!holding) {
            return std::nullopt;
        }
        handedTo.push_back(&window);
        holding = false;
        return opening;
    }
    bool holdFor(QWidget& window) override
    {
        heldFor.push_back(&window);
        return true;
    }
    void release() override
    {
        if (holding) {
            ++releases;
            holding = false;
        }
    }
    void withdraw(QWidget& window) override { withdrawnBy.push_back(&window); }
    void setDragging(bool value) override { dragging = value; }
    void setUncommitted(bool value) override { uncommitted = value; }

    // The user clicks outside `window` while its title is being typed.
    void clickAway(QWidget& window)
    {
        if (onClickedAway) {
            onClickedAway(window);
        }
    }

    bool holding = false;
    // What serverTime() answers.
    std::optional<quint32> now;
    // What handTo() answers for the press.
    Opening opening;
    std::vector<QWidget*> handedTo;
    std::vector<QWidget*> heldFor;
    int releases = 0;
    std::vector<QWidget*> withdrawnBy;
    bool dragging = false;
    bool uncommitted = false;
};

} // namespace brindo

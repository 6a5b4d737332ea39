#pragma once

#include <QWidget>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace brindo {

// Whose keys are whose, after a shortcut that opens a window for typing:
//
// What is typed from a press of the shortcut to the key that closes its
// window (Return, Enter on the keypad, Escape) is that window's alone. It
// reaches no other program, whatever brindo is busy with and for however
// long; it goes to the window once, in order, and is never typed anywhere
// else. What is typed after a closing key goes, in order and once, to the
// window the user typed in, or to the one clicked meanwhile, 2 s after that
// key at the latest; no key is left down.
//
// So the keyboard is held from the press until the window shows and has
// what was typed for it, however long that takes, or until a closing key
// ends it: the user who sees nothing happen gets the keyboard back by
// pressing Escape. Keys that end in a closing key before their window had
// them wait for a window, without the keyboard, never going back; the window
// gets them without the keyboard focus, the user having moved on. Only a
// press that no window will take and that no closing key has ended gives its
// keys back as typed: the press opens nothing (release()), or its handlers
// have run and no window asked for kTimeoutSeconds. A press during a drag of
// ours holds nothing.
//
// After a closing key the window answers whether it stays (answer()); until
// then, and no longer than kTimeoutSeconds after the key, what is typed
// waits. It may stay only when nothing was typed after the key, neither a
// key nor the shortcut again; else what followed goes back to where it was
// typed. A window that closes before it had all that was typed for it
// (withdraw()) is asked for again: the shortcut is reported once more.
class KeyboardHold {
public:
    static constexpr double kTimeoutSeconds = 2.0;

    // A press of the shortcut whose keys a window has asked for.
    struct Opening {
        // The press's window-system time: keys typed before it are none of
        // this opening's.
        quint32 pressTime = 0;
        // Keys were typed for it before the window asked.
        bool typedAhead = false;
        // They end in a closing key already: they come without the keyboard
        // focus, which stays where the user went on typing.
        bool closed = false;

        bool operator==(const Opening&) const = default;
    };

    virtual ~KeyboardHold() = default;

    // Whether keys typed after a press wait for a window now.
    virtual bool isHolding() const = 0;
    // The window-system time now, as near as the hold can tell from the keys
    // it has seen; nothing before it has seen any.
    virtual std::optional<quint32> serverTime() = 0;
    // `window` opens for the keys of the oldest press no window has asked
    // for: they go to it, in order, once it shows. Once this returns,
    // nothing typed reaches any window before them. Nothing when no press
    // waits for a window.
    virtual std::optional<Opening> handTo(QWidget& window) = 0;
    // The press being handled opens no window for its keys.
    virtual void release() = 0;
    // Whether what is typed after `window`'s last closing key still waits
    // for its answer, with nothing typed yet.
    virtual bool awaitsAnswer(QWidget& window) = 0;
    // How long ago, in seconds, `window`'s last closing key came up; nothing
    // while it is held down. Keys typed soon after were meant before the
    // user could see the window's answer.
    virtual std::optional<double> closingKeyUpFor(QWidget& window) = 0;
    // `window` has handled its last closing key. Answers whether it may stay
    // for more typing (`staysOpen`); when it may, what is typed from now on
    // goes to it, with the keyboard focus. Otherwise what was typed after
    // the key goes back, and the window closes or starts over for a later
    // press it asked for.
    virtual bool answer(QWidget& window, bool staysOpen) = 0;
    // `window` closes: presses it asked for and has not had are reported
    // again, and what was typed after its closing key goes back.
    virtual void withdraw(QWidget& window) = 0;
    // A drag of ours is under way (or over): a press while it runs opens no
    // window, so what is typed after it goes on to the program in front.
    virtual void setDragging(bool dragging) = 0;
};

// For tests: holding is what the test or a fake shortcut press says, and
// each hand-over, release, answer and withdrawal is recorded.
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
        // As the real hold does: keys still being typed come with the focus.
        if (!opening.closed) {
            window.activateWindow();
        }
        return opening;
    }
    void release() override
    {
        if (holding) {
            ++releases;
            holding = false;
        }
    }
    bool awaitsAnswer(QWidget&) override { return awaiting; }
    std::optional<double> closingKeyUpFor(QWidget&) override { return closingKeyUp; }
    bool answer(QWidget& window, bool staysOpen) override
    {
        const bool stays = staysOpen && awaiting;
        answers.push_back({&window, staysOpen, stays});
        if (stays) {
            window.activateWindow();
        }
        return stays;
    }
    void withdraw(QWidget& window) override { withdrawnBy.push_back(&window); }
    void setDragging(bool value) override { dragging = value; }

    struct Answer {
        QWidget* window = nullptr;
        bool asked = false;
        bool stays = false;

        bool operator==(const Answer&) const = default;
    };

    bool holding = false;
    // What serverTime() answers.
    std::optional<quint32> now;
    // What handTo() answers for the press.
    Opening opening;
    // Nothing typed after a closing key yet, in time: a window may stay.
    bool awaiting = true;
    // What closingKeyUpFor() answers: long since.
    std::optional<double> closingKeyUp = 60;
    std::vector<QWidget*> handedTo;
    int releases = 0;
    std::vector<Answer> answers;
    std::vector<QWidget*> withdrawnBy;
    bool dragging = false;
};

} // namespace brindo

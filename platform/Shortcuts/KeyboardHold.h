#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

class QWidget;

namespace brindo {

// The keys typed right after a shortcut that opens a window for typing. At
// the shortcut's press the window system takes the whole keyboard and holds
// what is typed, however busy the program is, until that window shows; the
// window then gets the keyboard focus and the held keys in the order typed,
// and the keyboard goes back to normal. A quick typist loses nothing to the
// time a window takes to open, and nothing typed for it reaches the program
// that was in front. Each press holds its own keys: those typed after the
// next press wait for the window that press opens.
//
// The keyboard is never kept for long: kTimeoutSeconds after the last press
// it comes back even when no window has shown yet, and what is typed from
// then on reaches the program in front. What was held for a window stays
// held: it goes to the window once it shows, ahead of anything typed into it
// later. Keys no window asks for go back to the window they were typed in,
// as typed: when the press opens no window (release()), when the window
// closes before it had them (withdraw()), or when the press's handlers have
// run and no window has asked for them, kTimeoutSeconds later or at the
// limit, whichever comes first. A press during a drag of ours holds nothing.
//
// A key that may close the window (Return, Enter, Escape) goes to it, and
// what is typed after it waits for the window's answer: it goes back to where
// the window's keys were typed when the window closes (withdraw()), and to
// the window when it stays open (stillOpen()). Without an answer within
// kTimeoutSeconds it goes back all the same, the keyboard focus with it.
// Nothing typed after the key that closes a window is lost in it while it
// fades out, and while that key stays down its repeats reach no window.
class KeyboardHold {
public:
    static constexpr double kTimeoutSeconds = 2.0;

    virtual ~KeyboardHold() = default;

    // Whether keys typed after a press wait for a window now.
    virtual bool isHolding() const = 0;
    // `window` opens for the keys of the press being handled, or else of the
    // oldest press no window has asked for: they go to it, in order, once it
    // shows. Once this returns, nothing typed reaches any window before them.
    // Answers the press's window-system time (keys typed before it are none
    // of this opening's); nothing when no press waits for a window.
    virtual std::optional<quint32> handTo(QWidget& window) = 0;
    // The press being handled opens no window for its keys.
    virtual void release() = 0;
    // `window` closes: what it asked for and has not had yet goes back.
    virtual void withdraw(QWidget& window) = 0;
    // `window` stays open after a key that may have closed it: what was
    // typed after that key goes to it.
    virtual void stillOpen(QWidget& window) = 0;
    // A drag of ours is under way (or over): a press while it runs opens no
    // window, so what is typed after it goes on to the program in front.
    virtual void setDragging(bool dragging) = 0;
};

// For tests: holding is what the test or a fake shortcut press says, and
// each hand-over, release and withdrawal is recorded.
class FakeKeyboardHold final : public KeyboardHold {
public:
    bool isHolding() const override { return holding; }
    std::optional<quint32> handTo(QWidget& window) override
    {
        if (!holding) {
            return std::nullopt;
        }
        handedTo.push_back(&window);
        holding = false;
        return pressTime;
    }
    void release() override
    {
        if (holding) {
            ++releases;
            holding = false;
        }
    }
    void withdraw(QWidget& window) override { withdrawnBy.push_back(&window); }
    void stillOpen(QWidget& window) override { keptOpenBy.push_back(&window); }
    void setDragging(bool value) override { dragging = value; }

    bool holding = false;
    // The time handTo() answers for the press.
    quint32 pressTime = 0;
    std::vector<QWidget*> handedTo;
    int releases = 0;
    std::vector<QWidget*> withdrawnBy;
    std::vector<QWidget*> keptOpenBy;
    bool dragging = false;
};

} // namespace brindo

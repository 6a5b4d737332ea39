#pragma once

#include <vector>

class QWidget;

namespace brindo {

// The keys typed right after a shortcut that opens a window for typing. At
// the shortcut's press the window system takes the whole keyboard and holds
// what is typed, however busy the program is, until that window has the
// keyboard focus; the window then takes the held keys in the order typed and
// the keyboard goes back to normal. A quick typist loses nothing to the time
// a window takes to open, and nothing typed for it reaches the program that
// was in front. Nothing is held for long: a hold no window takes within
// kTimeoutSeconds lets the keyboard go by itself.
class KeyboardHold {
public:
    static constexpr double kTimeoutSeconds = 2.0;

    virtual ~KeyboardHold() = default;

    // Whether keys are being held now.
    virtual bool isHolding() const = 0;
    // `window` has the keyboard focus: the held keys go to it in order, then
    // the keyboard is let go. Nothing while no keys are held.
    virtual void handTo(QWidget& window) = 0;
    // Lets the keyboard go; what is held is dropped.
    virtual void release() = 0;
};

// For tests: holding is what the test or a fake shortcut press says, and
// each hand-over and release is recorded.
class FakeKeyboardHold final : public KeyboardHold {
public:
    bool isHolding() const override { return holding; }
    void handTo(QWidget& window) override
    {
        if (holding) {
            handedTo.push_back(&window);
            holding = false;
        }
    }
    void release() override
    {
        if (holding) {
            ++releases;
            holding = false;
        }
    }

    bool holding = false;
    std::vector<QWidget*> handedTo;
    int releases = 0;
};

} // namespace brindo

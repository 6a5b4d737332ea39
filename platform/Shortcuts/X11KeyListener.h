#pragma once

#include "platform/Shortcuts/KeyboardHold.h"
#include "platform/Shortcuts/Shortcut.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brindo {

// The global shortcuts' own X connection, read by a thread of its own so that
// nothing waits for the main thread. It keeps the passive grabs of the
// shortcuts, reports each new press of one to the main thread, and at the
// press of a shortcut that holds the keyboard takes the whole keyboard at
// once, with the press's own time: every key typed from then on comes here
// and waits, in order, until the window opened for it has the focus. Such a
// shortcut's grab freezes the keyboard at the press until this thread takes
// it, so not even a key typed within the same millisecond slips past; a
// brindo stopped in a debugger therefore keeps the keyboard at that press
// until it goes on.
//
// The hand-over freezes the keyboard for a moment (a synchronous grab), so
// that what is typed during it waits in the server; the held keys are sent to
// the window, and letting the keyboard go releases the waiting ones behind
// them. A hold nobody takes ends by itself after KeyboardHold::kTimeoutSeconds.
class X11KeyListener final : public KeyboardHold {
public:
    // One passive grab: a key code with a core modifier mask.
    struct Grab {
        Shortcut shortcut;
        xcb_keycode_t keycode = 0;
        quint16 modifiers = 0;
    };

    // Takes `connection` over and closes it at the end; grabs on `root`, its
    // screen's root window. `onPress` runs on the main thread, once for each
    // new press of a grabbed shortcut.
    X11KeyListener(xcb_connection_t* connection, xcb_window_t root, std::function<void(const Shortcut&)> onPress);
    ~X11KeyListener() override;
    X11KeyListener(const X11KeyListener&) = delete;
    X11KeyListener& operator=(const X11KeyListener&) = delete;

    // Takes every one of the grabs, or none: false when the server refuses
    // one (another program holds it). Waits for the answer.
    bool grab(const std::vector<Grab>& grabs);
    // Lets go of a shortcut's grabs; done when this returns.
    void ungrab(const Shortcut& shortcut);
    // The shortcuts whose press holds the keyboard.
    void setHolding(const std::vector<Shortcut>& shortcuts);

    // What was last seen of one key.
    struct KeyTimes {
        bool down = false;
        xcb_timestamp_t lastPress = 0;
        xcb_timestamp_t lastRelease = 0;
    };
    // Records a press or release of a key; for a press, answers whether it
    // is the key repeating while held rather than a new press.
    static bool recordKey(KeyTimes& times, bool press, xcb_timestamp_t time);

    bool isHolding() const override { return holding_.load(); }
    void handTo(QWidget& window) override;
    void release() override;

private:
    void run();
    // Queues `command` for the thread; runs it here once the thread is gone.
    void post(std::function<void()> command);
    void runCommands();
    void readEvents();
    void handle(const xcb_generic_event_t& event);
    const Grab* matching(const xcb_key_press_event_t& key) const;
    bool holds(const Shortcut& shortcut) const;
    xcb_void_cookie_t passiveGrab(const Grab& grab);
    void report(const Shortcut& shortcut);
    void hold(xcb_timestamp_t time);
    void thaw(xcb_timestamp_t time);
    void handOver(xcb_window_t window);
    void letGo();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<void(const Shortcut&)> onPress_;
    int wake_ = -1;

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool running_ = false;

    // The thread's own from here on.
    bool stopping_ = false;
    std::vector<Grab> grabs_;
    std::vector<Shortcut> holdingShortcuts_;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    std::vector<xcb_key_press_event_t> held_;
    std::chrono::steady_clock::time_point deadline_;

    std::atomic<bool> holding_ = false;
    std::thread thread_;
};

} // namespace brindo

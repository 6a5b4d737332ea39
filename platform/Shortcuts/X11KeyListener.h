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
#include <optional>
#include <thread>
#include <vector>

namespace brindo {

// The global shortcuts' own X connection, read by a thread of its own so that
// nothing waits for the main thread. It keeps the passive grabs of the
// shortcuts, reports each new press of one to the main thread, and at the
// press of a shortcut that holds the keyboard takes the whole keyboard at
// once, with the press's own time: every key typed from then on comes here
// and waits, in order, with the press it follows. Such a shortcut's grab
// freezes the keyboard at the press until this thread takes it, so not even
// a key typed within the same millisecond slips past; a brindo stopped in a
// debugger therefore keeps the keyboard at that press until it goes on.
//
// A press's keys go to the window that asks for them once the server shows
// it: with the keyboard frozen for a moment (a synchronous grab), so that
// what is typed meanwhile waits in the server, the window is given the focus
// (one the window manager leaves alone; a managed one must have it already),
// the held keys are sent to it, and letting the keyboard go releases the
// waiting ones behind them. None of this waits for the main thread once the
// window has asked. A window given keys has Return, Enter and Escape grabbed
// on it: the keyboard freezes at such a key, which goes to the window, and
// what follows is held until the window answers.
//
// Keys that go back to where they were typed are typed again through the
// XTEST extension, each with the modifiers it was typed with, whatever is
// held down then, while that window has the focus (or one of ours that
// hands it back, which it then gives back at once); when another window has
// taken the focus, they are sent to theirs instead.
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
    // new press of a grabbed shortcut, told whether keys are held after it;
    // for such a press, pressHandled() is due once its handlers have run.
    X11KeyListener(xcb_connection_t* connection, xcb_window_t root,
        std::function<void(const Shortcut&, bool holdsKeys)> onPress);
    // Keys still held go back to where they were typed.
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

    bool isHolding() const override { return waiting_.load(); }
    // Waits until the thread has taken the window's request, and the
    // keyboard again when it had come back meanwhile.
    std::optional<quint32> handTo(QWidget& window) override;
    void release() override;
    void withdraw(QWidget& window) override;
    void stillOpen(QWidget& window) override;
    // The handlers of the oldest press reported as holding keys have run.
    void pressHandled();

private:
    // The keys typed after one press of a shortcut that holds them, until
    // the next such press.
    struct Press {
        xcb_timestamp_t time = 0;
        // Where they were typed: the window with the focus at the press.
        xcb_window_t origin = XCB_NONE;
        std::vector<xcb_key_press_event_t> keys;
        // The window that asked for them.
        xcb_window_t window = XCB_NONE;
        // Its handlers have run, at handledAt.
        bool handled = false;
        std::chrono::steady_clock::time_point handledAt;
        // No window takes them: they go back to origin.
        bool goBack = false;
        // Handed over or given back; forgotten once handled too.
        bool done = false;
        // A key that may close the window went to it: the rest waits for its
        // answer.
        bool awaitingAnswer = false;
        // That key, while it is down: its repeats and release were the
        // window's.
        xcb_keycode_t closingKey = 0;
        bool closingKeyDown = false;
    };

    void run();
    // Queues `command` for the thread; runs it here once the thread is gone.
    void post(std::function<void()> command);
    void runCommands();
    void readEvents();
    // Those already read; whether there were any.
    bool handleQueuedEvents();
    void handle(const xcb_generic_event_t& event);
    const Grab* matching(const xcb_key_press_event_t& key) const;
    bool holds(const Shortcut& shortcut) const;
    xcb_void_cookie_t passiveGrab(const Grab& grab);
    void report(const Shortcut& shortcut, bool holdsKeys);
    // A press of a shortcut that holds the keyboard: whether its keys are held.
    bool hold(xcb_timestamp_t time);
    // A key that may close a window, pressed in it through our grab on it.
    void holdAfterClosingKey(const xcb_key_press_event_t& key);
    // Keeps `key`, typed after `press`, unless it is the closing key's own.
    static void keep(Press& press, const xcb_key_press_event_t& key, bool repeat);
    bool isClosingKey(xcb_keycode_t keycode) const;
    void grabClosingKeys(xcb_window_t window);
    void ungrabClosingKeys(xcb_window_t window);
    // As a sent event: with no mask to the window's own client, else to
    // those that listen for `mask` on it.
    void sendTo(xcb_window_t window, xcb_key_press_event_t key, uint32_t mask = XCB_EVENT_MASK_NO_EVENT);
    void thaw(xcb_timestamp_t time);

    // The press a window's request or a release answers.
    Press* pressAnswering(xcb_window_t window);
    std::optional<quint32> claim(xcb_window_t window);
    // Hands over, gives back and lets go of what is due.
    void settle();
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;
    // The keys of the presses from `first` that `window` asked for go to it,
    // when it shows; whether they went.
    bool handOver(std::size_t first);
    bool readyForKeys(xcb_window_t window);
    void giveBack(std::size_t index);
    // Through XTEST into the window with the focus, as typed.
    void typeAgain(const std::vector<xcb_key_press_event_t>& keys);
    bool isViewable(xcb_window_t window);
    // Whether any press's keys still wait, and the last such press.
    bool waiting() const;
    Press* newestWaiting();
    // Whether the keyboard is where the keys would go anyway: the window
    // last given keys has the focus and shows.
    bool focusIsWhereKeysWent();
    xcb_window_t focus();
    void watch(xcb_window_t window, bool on);
    bool takeKeyboard(uint8_t keyboardMode, xcb_timestamp_t time);
    // The keyboard a grab of ours froze at the key of `time`.
    bool takeFrozenKeyboard(xcb_timestamp_t time);
    void letGo();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<void(const Shortcut&, bool)> onPress_;
    int wake_ = -1;

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool running_ = false;

    // The thread's own from here on.
    bool stopping_ = false;
    bool fakeInput_ = false;
    std::vector<Grab> grabs_;
    std::vector<Shortcut> holdingShortcuts_;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    std::deque<Press> presses_;
    // Whether we hold the keyboard, and until when at most.
    bool grabbed_ = false;
    std::chrono::steady_clock::time_point keyboardBack_;
    // A window asked for keys, was mapped or took the focus.
    bool windowsChanged_ = false;
    xcb_window_t lastWindow_ = XCB_NONE;
    // Return, Enter and Escape, and the windows they are grabbed on.
    std::vector<xcb_keycode_t> closingKeys_;
    std::map<xcb_window_t, std::vector<xcb_keycode_t>> closingGrabs_;
    // Where the keys a window was given were typed.
    std::map<xcb_window_t, xcb_window_t> origins_;

    std::atomic<bool> waiting_ = false;
    std::thread thread_;
};

} // namespace brindo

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
// what follows is held until the window answers, or until the limit, when it
// goes back to where the window's keys came from, the focus with it. The
// keyboard is always let go of frozen, after every key on its way here has
// been read, so none is lost in between. While the key that went to the
// window stays down after the keyboard was let go of, a grab of that one key
// takes its repeats, and the key's release ends it: seen through XInput 2's
// raw events, or, when that grab held the keyboard at the release (the raw
// event then goes to no one), told by the server's keymap; a last repeat
// the server sent before then goes nowhere either.
//
// Keys that go back to where they were typed are typed again through the
// XTEST extension, each with the modifiers it was typed with, whatever is
// held down then, and each released again, while that window has the focus
// (or one of ours that hands it back, which it then gives back at once);
// when another window has taken the focus, they are sent to theirs instead.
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
    // handling() and handled() are due around its handlers.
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
    void setDragging(bool dragging) override;
    // Main thread: the handlers of a reported press run now, until
    // handled(). Those of a press that holds nothing neither ask for keys
    // nor let any go: handTo() and release() do nothing for it.
    void handling(bool holdsKeys) { handlingUnheld_ = !holdsKeys; }
    // The handlers of the press have run; for one that holds keys, those of
    // the oldest press reported as holding keys.
    void handled(bool holdsKeys);

private:
    // The keys typed after one press of a shortcut that holds them, until
    // the next such press; or those typed after a key that may close the
    // window it went to.
    struct Press {
        // Where its keys are. Only settle() moves a press on.
        enum class Stage {
            // Kept until a window asks for them and shows.
            held,
            // The window has them up to a key that may close it; the rest
            // waits for its answer.
            answering,
            // No window takes them: they go back to where they were typed.
            goingBack,
            // Handed over or given back; forgotten once handled too.
            done,
        };
        Stage stage = Stage::held;
        xcb_timestamp_t time = 0;
        // The window with the focus at the press.
        xcb_window_t typedIn = XCB_NONE;
        // Where they were typed: typedIn, or where the keys of a window of
        // ours typed in came from.
        xcb_window_t origin = XCB_NONE;
        std::vector<xcb_key_press_event_t> keys;
        // The window that asked for them.
        xcb_window_t window = XCB_NONE;
        // Its handlers have run, at handledAt.
        bool handled = false;
        std::chrono::steady_clock::time_point handledAt;
        // What the main thread said since, for settle() to act on: no
        // window takes them (the press opened none, the window closed, we
        // quit), or the window answered by staying open.
        bool noWindow = false;
        bool keptOpen = false;
    };

    // Whether and how this connection holds the keyboard: not at all, with
    // what is typed coming here, or frozen, with it waiting in the server.
    enum class Keyboard { free, held, frozen };

    void run();
    // Queues `command` for the thread; runs it here once the thread is gone.
    void post(std::function<void()> command);
    void runCommands();
    void readEvents();
    // Those already read; whether there were any.
    bool handleQueuedEvents();
    void handle(const xcb_generic_event_t& event);
    // `sequence`: the event's full sequence number.
    void handleKey(const xcb_key_press_event_t& key, uint32_t sequence);
    // Whether `key` belongs to the key whose repeats go nowhere: while it
    // is swallowed, or sent before the grab that swallowed it ended.
    bool swallows(const xcb_key_press_event_t& key, uint32_t sequence) const;
    // Whether `key` is the closing key's own release or repeat, which
    // belong with its press in the window; tells whether it is still down.
    bool closingKeysOwn(const xcb_key_press_event_t& key, bool repeat);
    // A key came up, wherever its release went.
    void rawRelease(xcb_keycode_t keycode);
    const Grab* matching(const xcb_key_press_event_t& key) const;
    bool holds(const Shortcut& shortcut) const;
    xcb_void_cookie_t passiveGrab(const Grab& grab);
    void report(const Shortcut& shortcut, bool holdsKeys);
    // A press of a shortcut that holds the keyboard: whether its keys are held.
    bool hold(xcb_timestamp_t time);
    // A drag of ours runs: the pointer's button that drags is still down.
    bool dragging();
    // A key that may close a window, pressed in it through our grab on it.
    void holdAfterClosingKey(const xcb_key_press_event_t& key);
    void keep(Press& press, const xcb_key_press_event_t& key);
    bool isClosingKey(xcb_keycode_t keycode) const;
    std::vector<xcb_key_press_event_t>::const_iterator firstClosingKey(
        const std::vector<xcb_key_press_event_t>& keys) const;
    // `closer` went, or will go, to a window: of the keys in [from, to) typed
    // after it, those that are not its own repeats and release.
    std::vector<xcb_key_press_event_t> followClosingKey(const xcb_key_press_event_t& closer,
        std::vector<xcb_key_press_event_t>::const_iterator from, std::vector<xcb_key_press_event_t>::const_iterator to);
    // Every key typed until now read, the keyboard frozen if ours; answers
    // the window with the focus.
    xcb_window_t readAll();
    // Return, Enter and Escape as the keyboard map has them now.
    void loadClosingKeys();
    // On the root, with every modifier combination no other program holds.
    void grabWithAnyModifiers(xcb_keycode_t keycode);
    void grabClosingKeys(xcb_window_t window);
    void ungrabClosingKeys(xcb_window_t window);
    // As a sent event: with no mask to the window's own client, else to
    // those that listen for `mask` on it.
    void sendTo(xcb_window_t window, xcb_key_press_event_t key, uint32_t mask = XCB_EVENT_MASK_NO_EVENT);
    // Lets a keyboard frozen by a passive grab's press go on.
    void allowKeyboard(xcb_timestamp_t time);

    // The press a window's request or a release answers.
    Press* pressAnswering(xcb_window_t window);
    std::optional<quint32> claim(xcb_window_t window);
    // Moves the presses on, in order, and lets go of the keyboard when
    // nothing needs it or the limit has come.
    void settle();
    // Moves presses_[index] on as far as it goes now; whether it is done,
    // so that the next press may move too.
    bool advance(std::size_t index, std::chrono::steady_clock::time_point now);
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;
    // The held keys of presses_[index] go to its window when it shows, up to
    // a key that may close it; whether they went. Leaves the keyboard frozen.
    bool handOver(std::size_t index);
    bool readyForKeys(xcb_window_t window);
    void giveBack(std::size_t index);
    // At the limit: what presses_[index] holds after a key that may close a
    // window goes back; the keys up to it stay for the window.
    void giveBackAfterClosingKey(std::size_t index);
    // `keys` to `origin`, the focus moved there first from `window` (ours,
    // which has had them) when that has it.
    void sendBack(const std::vector<xcb_key_press_event_t>& keys, xcb_window_t window, xcb_window_t origin,
        xcb_window_t focused);
    // Nested: the server is let go at the outermost end.
    void grabServer();
    void ungrabServer();
    // Through XTEST into the window with the focus, as typed, each key
    // released again.
    void typeAgain(const std::vector<xcb_key_press_event_t>& keys);
    bool isViewable(xcb_window_t window);
    // Down as the server has it now.
    bool isDownNow(xcb_keycode_t keycode);
    // Whether any press's keys still wait, and the last such press.
    bool waiting() const;
    Press* newestWaiting();
    xcb_window_t focus();
    void watch(xcb_window_t window, bool on);
    bool takeKeyboard(uint8_t keyboardMode, xcb_timestamp_t time);
    // The keyboard a grab of ours froze at the key of `time`.
    bool takeFrozenKeyboard(xcb_timestamp_t time);
    // Frozen, with every key typed before read.
    void freeze();
    void thaw();
    void letGo();
    // Keys read with no press to keep them (typed the moment a grab of
    // ours took the keyboard) are typed again where the keyboard is now.
    void passOnStrays();
    // The closing key that went to a window, still down as the keyboard is
    // let go of: its repeats go nowhere until it is released.
    void swallowClosingKey();
    void stopSwallowing();
    // Raw releases come while a closing key is followed.
    void selectRawReleases();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<void(const Shortcut&, bool)> onPress_;
    int wake_ = -1;

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool running_ = false;

    // The main thread's: a press that holds nothing is being handled.
    bool handlingUnheld_ = false;

    // The thread's own from here on.
    bool stopping_ = false;
    bool fakeInput_ = false;
    // XInput 2's major opcode; 0 without it.
    uint8_t inputOpcode_ = 0;
    std::vector<Grab> grabs_;
    std::vector<Shortcut> holdingShortcuts_;
    bool dragging_ = false;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    std::deque<Press> presses_;
    std::vector<xcb_key_press_event_t> strays_;
    Keyboard keyboard_ = Keyboard::free;
    // Until when at most the keyboard is held.
    std::chrono::steady_clock::time_point keyboardBack_;
    // A window asked for keys, was mapped or took the focus.
    bool windowsChanged_ = false;
    // Return, Enter and Escape, and the windows they are grabbed on.
    std::vector<xcb_keycode_t> closingKeys_;
    std::map<xcb_window_t, std::vector<xcb_keycode_t>> closingGrabs_;
    // Where the keys a window was given were typed.
    std::map<xcb_window_t, xcb_window_t> origins_;
    // The last closing key that went to a window, while it may be down: its
    // repeats and release were the window's.
    xcb_keycode_t closingKey_ = 0;
    bool closingKeyDown_ = false;
    // The key whose repeats go nowhere now; 0 when none.
    xcb_keycode_t swallowed_ = 0;
    // The key last swallowed, and the sequence number of the request that
    // ended that: its events sent before then still go nowhere.
    xcb_keycode_t wasSwallowed_ = 0;
    uint32_t swallowEnded_ = 0;
    bool rawReleases_ = false;
    int serverGrabs_ = 0;

    std::atomic<bool> waiting_ = false;
    std::thread thread_;
};

} // namespace brindo

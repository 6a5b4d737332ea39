#pragma once

#include "platform/Shortcuts/KeyboardHold.h"
#include "platform/Shortcuts/Shortcut.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brindo {

// The rule it keeps, for the shortcuts that hold the keyboard:
//
// What is typed from a press of such a shortcut to the key that closes its
// window (Return, Enter on the keypad, Escape) is that window's alone: it
// reaches no other program, whatever brindo is busy with and for however
// long, goes to the window once and in order, and is never typed anywhere
// else. What is typed after a closing key goes, in order and once, to the
// window the user typed in, or to the one clicked meanwhile, 2 s after that
// key at the latest; no key is left down.
//
// It is the global shortcuts' own X connection, read by a thread of its own
// so that nothing waits for the main thread: it keeps the passive grabs of
// the shortcuts and reports each new press of one to the main thread.
//
// Each press is a Press, and the stage it is in says where its keys may
// go. Its title (the keys up to and with the closing key) only ever goes to
// the window that asked for it, as sent events; no stage gives it back as
// typed once a closing key is among it. What follows the closing key is kept
// apart (after), and only that goes back, typed again through XTEST into the
// window it was typed in (or the one clicked meanwhile), once the window
// answers or 2 s after the key. The keyboard is taken at the press with the
// press's own time (the passive grab froze it there), so not one key slips
// past, and held while a press is being typed or keys after a closing key
// wait; a brindo stopped in a debugger keeps it until Escape or Return and
// 2 s more.
//
// A window asks for a press's keys (claim) and gets them once the server
// shows it mapped: with the keyboard frozen for a moment, so that what is
// typed meanwhile waits in the server behind them, and the keyboard focus
// given to it (one the window manager leaves alone) while the title is
// still open. A title that ends in a closing key comes without the focus:
// the user has moved on. A window given keys has Return, Enter and Escape
// grabbed on it, so that the keyboard freezes at such a key typed into it
// and what follows waits for its answer. While a closing key stays down its
// repeats are its own and go nowhere: taken with it while the keyboard is
// held, and after it is let go through a grab of that one key until its
// release, seen through XInput 2's raw events or, when that grab held the
// keyboard at the release, told by the server's keymap.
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
    // new press of a grabbed shortcut, told whether keys are held after it,
    // and once more for a held press whose window closed before it had its
    // keys; handling() and handled() are due around its handlers.
    X11KeyListener(xcb_connection_t* connection, xcb_window_t root,
        std::function<void(const Shortcut&, bool holdsKeys)> onPress);
    // What was typed after a closing key goes back; titles no window took
    // are let go, never typed anywhere.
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
    std::optional<quint32> serverTime() override;
    // Waits until the thread has taken the window's request.
    std::optional<Opening> handTo(QWidget& window) override;
    void release() override;
    bool awaitsAnswer(QWidget& window) override;
    std::optional<double> closingKeyUpFor(QWidget& window) override;
    bool answer(QWidget& window, bool staysOpen) override;
    void withdraw(QWidget& window) override;
    void setDragging(bool dragging) override;
    // Main thread: the handlers of a reported press run now, until
    // handled(). Those of a press that holds nothing neither ask for keys
    // nor let any go: handTo() and release() do nothing for it.
    void handling(bool holdsKeys) { handlingUnheld_ = !holdsKeys; }
    // The handlers of the press have run; for one that holds keys, those of
    // the oldest press reported as holding keys.
    void handled(bool holdsKeys);

private:
    using Keys = std::vector<xcb_key_press_event_t>;
    using Clock = std::chrono::steady_clock;

    // The keys typed after one press of a shortcut that holds them, or
    // after a closing key typed into a window given keys.
    struct Press {
        // Where its keys are. The title moves only to the window that asked
        // for it; only `after`, and the title of a press no closing key
        // ended, ever go back.
        enum class Stage {
            // The newest press, its title still being typed: the keyboard
            // is held for it, however long its window takes.
            typing,
            // A later press began before any closing key: its title waits
            // for its window as it is, and goes back if no window will come.
            waiting,
            // A closing key ended its title before the window had it: it
            // waits for a window, without the keyboard, for as long as that
            // takes, and there is no way from here to going back.
            closed,
            // The window has the title, up to its closing key, and answers.
            answering,
            // No window takes it, and no closing key ended it: its title
            // goes back as typed.
            goingBack,
            // Handed over or given back; forgotten once handled too.
            done,
        };
        Stage stage = Stage::typing;
        Shortcut shortcut;
        xcb_timestamp_t time = 0;
        // The window with the focus at the press, and where that window's
        // keys came from when it is one of ours.
        xcb_window_t typedIn = XCB_NONE;
        xcb_window_t origin = XCB_NONE;
        // Up to and with the closing key: the window's alone.
        Keys title;
        // The closing key that ended it (0: none yet), when it was read, and
        // when it came up.
        xcb_keycode_t closer = 0;
        Clock::time_point closedAt;
        std::optional<Clock::time_point> closerUpAt;
        // Typed after the closing key, its own repeats and release left
        // out, and the clicks among them: where in `after` each came, and
        // the top-level window under the pointer then.
        Keys after;
        std::vector<std::pair<std::size_t, xcb_window_t>> clicks;
        // `after` has gone back (or the window kept the keyboard): what is
        // typed later is not this press's.
        bool afterGone = false;
        // The window that asked for the title.
        xcb_window_t window = XCB_NONE;
        // Its handlers have run, at handledAt.
        bool handled = false;
        Clock::time_point handledAt;
        // No window opens for it.
        bool released = false;
        // Reported to the main thread again then: its window closed first.
        std::optional<Clock::time_point> reportAgainAt;

        bool closed() const { return closer != 0; }
        // Keys after its closing key may still come, and wait.
        bool afterWaits() const { return closed() && !afterGone; }
        bool waitsForWindow() const
        {
            return stage == Stage::typing || stage == Stage::waiting || stage == Stage::closed;
        }
        // What may still go back as typed: a title no closing key ended.
        bool mayGoBack() const { return stage == Stage::typing || stage == Stage::waiting; }
    };

    // Whether and how this connection holds the keyboard: not at all, with
    // what is typed coming here, or frozen, with it waiting in the server.
    enum class Keyboard { free, held, frozen };

    void run();
    // Queues `command` for the thread; runs it here once the thread is gone.
    void post(std::function<void()> command);
    // Posts `command` and waits for its answer.
    template <typename Answer>
    Answer ask(std::function<Answer()> command);
    void runCommands();
    void readEvents();
    // Those already read; whether there were any.
    bool handleQueuedEvents();
    void handle(const xcb_generic_event_t& event);
    // `sequence`: the event's full sequence number.
    void handleKey(const xcb_key_press_event_t& key, uint32_t sequence);
    // Where a key read while the keyboard is ours belongs.
    void route(const xcb_key_press_event_t& key, bool repeat);
    // Whether `key` belongs to the key whose repeats go nowhere: while it
    // is swallowed, or sent before the grab that swallowed it ended.
    bool swallows(const xcb_key_press_event_t& key, uint32_t sequence) const;
    // A key came up, wherever its release went.
    void rawRelease(xcb_keycode_t keycode);
    // A closing key that went to a window came up, or down again repeating.
    void closerUp(xcb_keycode_t keycode, bool up);
    // A pointer button went down, wherever it went.
    void rawClick(uint32_t button);
    const Grab* matching(const xcb_key_press_event_t& key) const;
    bool holds(const Shortcut& shortcut) const;
    xcb_void_cookie_t passiveGrab(const Grab& grab);
    void report(const Shortcut& shortcut, bool holdsKeys);
    // A press of a shortcut that holds the keyboard: whether its keys are held.
    bool hold(const Shortcut& shortcut, xcb_timestamp_t time);
    // A drag of ours runs: the pointer's button that drags is still down.
    bool dragging();
    // A key that may close a window, pressed in it through our grab on it.
    void holdAfterClosingKey(const xcb_key_press_event_t& key);
    void keep(Keys& keys, const xcb_key_press_event_t& key);
    bool isClosingKey(xcb_keycode_t keycode) const;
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

    // The oldest press no window has asked for: the one a window's request
    // or a release answers.
    Press* unclaimed();
    // The press whose closing key `window` answers.
    Press* answering(xcb_window_t window);
    std::optional<Opening> claim(xcb_window_t window);
    bool mayStay(const Press& press) const;
    bool answerFor(xcb_window_t window, bool staysOpen);
    void withdrawFrom(xcb_window_t window);
    // Moves the presses on, in order, and lets go of the keyboard once
    // nothing needs it.
    void settle();
    // Titles and what followed closing keys that go back now, in the order
    // typed.
    void giveBackDue(Clock::time_point now);
    // Titles to the windows that asked, in order.
    void handOverReady();
    std::optional<Clock::time_point> nextDue() const;
    // The title of presses_[index] goes to its window when it shows;
    // whether it went.
    bool handOver(std::size_t index);
    bool readyForKeys(xcb_window_t window);
    // The title of a press no window takes goes back as typed.
    void giveBackTitle(Press& press);
    // What was typed after the press's closing key goes back: before a
    // click to where the press was typed, after it to the window clicked.
    // `focusBack`: the focus goes back to where the keys came from also
    // when none were typed (the window lets go, or the limit came).
    void giveBackAfter(Press& press, bool focusBack);
    // `keys` typed again into `target`, the focus moved there first.
    void typeBack(const Keys& keys, xcb_window_t target, xcb_window_t& focused);
    // Whether a window with the focus is one the user is in: not ours, not
    // none or the root.
    bool isUsersWindow(xcb_window_t window) const;
    // The window a click on the top-level window `top` gave the keyboard:
    // the focus when it lies within, else the program's window within.
    xcb_window_t clickedWindow(xcb_window_t top, xcb_window_t focused);
    // Nested: the server is let go at the outermost end.
    void grabServer();
    void ungrabServer();
    // Through XTEST into the window with the focus, as typed, each key
    // released again. The keyboard must be free, or let go first.
    void typeAgain(const Keys& keys, bool letGoFirst = false);
    bool isViewable(xcb_window_t window);
    // Down as the server has it now.
    bool isDownNow(xcb_keycode_t keycode);
    // Whether any press's keys still wait.
    bool waiting() const;
    // Whether a press needs the keyboard held: its title is being typed, or
    // what follows its closing key waits.
    bool needsKeyboard() const;
    xcb_window_t focus();
    void focusOn(xcb_window_t window);
    void watch(xcb_window_t window, bool on);
    bool takeKeyboard(uint8_t keyboardMode, xcb_timestamp_t time);
    // The keyboard a grab of ours froze at the key of `time`.
    bool takeFrozenKeyboard(xcb_timestamp_t time);
    // Every key typed until now read, with the keyboard still coming here
    // when ours; answers the window with the focus.
    xcb_window_t readAll();
    // Frozen, with every key typed before read.
    void freeze();
    void thaw();
    void letGo();
    // Keys read with no press to keep them (typed the moment a grab of
    // ours took the keyboard) are typed again where the keyboard is now.
    void passOnStrays();
    // A closing key still down as the keyboard is let go of: its repeats go
    // nowhere until it is released.
    void swallowClosingKey();
    void stopSwallowing();
    // Raw releases come while a closing key may be down, raw clicks while
    // keys after a closing key wait.
    void selectRawEvents();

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
    // The window-system time of the last key read, and when it was read.
    std::optional<xcb_timestamp_t> lastKeyTime_;
    xcb_atom_t wmState_ = XCB_NONE;
    Clock::time_point lastKeyReadAt_;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    std::deque<Press> presses_;
    Keys strays_;
    Keyboard keyboard_ = Keyboard::free;
    // A window asked for keys, was mapped or took the focus.
    bool windowsChanged_ = false;
    // Return, Enter and Escape, and the windows they are grabbed on.
    std::vector<xcb_keycode_t> closingKeys_;
    std::map<xcb_window_t, std::vector<xcb_keycode_t>> closingGrabs_;
    // Where the keys a window was given were typed.
    std::map<xcb_window_t, xcb_window_t> origins_;
    // Closing keys that went to windows, and whether each is down: their
    // repeats and releases are theirs, until pressed anew.
    std::map<xcb_keycode_t, bool> closers_;
    // The key whose repeats go nowhere now; 0 when none.
    xcb_keycode_t swallowed_ = 0;
    // The key last swallowed, and the sequence number of the request that
    // ended that: its events sent before then still go nowhere.
    xcb_keycode_t wasSwallowed_ = 0;
    uint32_t swallowEnded_ = 0;
    uint32_t rawSelected_ = 0;
    int serverGrabs_ = 0;

    std::atomic<bool> waiting_ = false;
    std::thread thread_;
};

} // namespace brindo

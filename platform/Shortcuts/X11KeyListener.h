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
#include <set>
#include <thread>
#include <vector>

namespace brindo {

// The rule it keeps, for the shortcuts that hold the keyboard: from such a
// shortcut's press until its window shows, every key is brindo's and waits
// for that window; once it shows, the window has the input focus as any text
// field does, up to the key that ends its title (Return, Enter on the
// keypad, Escape); from that key's press on the keyboard is the user's, in
// the window they were in, and nothing is ever typed again.
//
// It is the global shortcuts' own X connection, read by a thread of its own
// so that nothing waits for the main thread: it keeps the passive grabs of
// the shortcuts and reports each new press of one to the main thread.
//
// The X server keeps the rule, with grabs only where a focus cannot:
// - From the press until the window shows, the press's passive grab,
//   synchronous, becomes the thread's own, and every key typed waits in the
//   server and comes here one at a time (AllowEvents), kept for the title.
// - As it shows, in one batch: the window takes the focus (reverting to the
//   pointer's window should the program die), the keys kept are sent to it
//   unmarked, through the toolkit's input method, and the keyboard is let
//   go of, once. A key the server sent under the hold just before is read
//   by a round trip first; one sent in the moment after that round trip is
//   told by its sequence, and sent on as well.
// - A passive grab of the closing keys on the window freezes the keyboard at
//   such a key's press: the thread sends the key on, gives the focus back to
//   the window that had it and lets go, whatever the main thread is doing,
//   so that what was typed after the key goes there, in order. While an
//   input method shows text not yet committed, the focus stays until the
//   window is done with the key (withdraw); after 1 s from when the program
//   has read the key (a message sent behind it tells), the method kept it,
//   and typing goes on in the window.
// - The window the user was in going (closed, killed, unmapped) while the
//   title is typed is no move of theirs: the keys wait until the window
//   manager has moved the focus to its next choice, the window takes it
//   back, and the closing key gives it to that choice.
// - The focus going to another window (Alt-Tab, a click a window manager
//   turns into a focus, a window that takes it) ends the title; moved while
//   another program holds the keyboard (a screen locker), it is judged once
//   that grab is over: back with the window, or left with nobody, typing
//   goes on. A click outside the window ends the title too, and so does a
//   click while the keyboard is held for it, before it shows.
//
// A closing key typed before its window showed lets go of the keyboard at
// once, and the title goes to the window as marked sent events once it
// shows. A later press's title waits until the window is done with the
// closing key of the one before (withdraw). A closing key's repeats are
// swallowed by a grab of that one key, let go of at each repeat so that
// what waits behind it goes on, and removed when the key comes up. A closed
// connection (brindo killed) frees it all.
class X11KeyListener final : public KeyboardHold {
public:
    // The thread's name.
    static constexpr const char* kThreadName = "brindo-keys";

    // One passive grab: a key code with a core modifier mask.
    struct Grab {
        Shortcut shortcut;
        xcb_keycode_t keycode = 0;
        quint16 modifiers = 0;
    };

    // Takes `connection` over and closes it at the end; grabs on `root`, its
    // screen's root window. `program` is any window id of the program's own
    // connection to the same display (its resource base will do). `onPress` runs on the main thread, once for each
    // new press of a grabbed shortcut (but a holding one's during a drag),
    // told whether keys are held after it and the report's number, and once
    // more for a held press whose window closed before it had its keys;
    // handling() and handled() are due around its handlers, which run only
    // while wanted().
    // `onClickedAway` runs on the main thread with the window whose title a
    // click elsewhere ended.
    X11KeyListener(xcb_connection_t* connection, xcb_window_t root, xcb_window_t program,
        std::function<void(const Shortcut&, bool holdsKeys, quint64 report)> onPress,
        std::function<void(xcb_window_t window)> onClickedAway);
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
    bool holdFor(QWidget& window) override;
    void release() override;
    void withdraw(QWidget& window) override;
    void setDragging(bool dragging) override;
    void setUncommitted(bool uncommitted) override { uncommitted_ = uncommitted; }
    // Main thread: the program has read the message sent to the field after
    // a closing key it has to answer (withdraw): it reads its keys again.
    void closingKeyRead();
    // The type of that message.
    xcb_atom_t closingKeyReadAtom() const { return seenAtom_; }
    // The window that asked for keys last; for the main thread.
    xcb_window_t typingWindow() const { return typingWindow_.load(); }
    // Main thread: the handlers of a reported press run now, until
    // handled(). Those of a press that holds nothing neither ask for keys
    // nor let any go: handTo() and release() do nothing for it.
    void handling(bool holdsKeys, quint64 report)
    {
        handlingUnheld_ = !holdsKeys;
        handlingReport_ = report;
    }
    // Whether a report's handlers are to run: not for a press a click ended
    // before any window asked for its keys.
    bool wanted(quint64 report);
    // The handlers of the press have run; for one that holds keys, those of
    // the oldest press reported as holding keys.
    void handled(bool holdsKeys);

private:
    using Keys = std::vector<xcb_key_press_event_t>;
    using Clock = std::chrono::steady_clock;

    // The keys typed after one press of a shortcut that holds them, or
    // after a window was chosen with a click.
    struct Press {
        Shortcut shortcut;
        xcb_timestamp_t time = 0;
        // Held for a window the user chose: it had the title from the start.
        bool chosen = false;
        // Not yet sent to its window.
        Keys title;
        // A closing key ended it.
        bool closed = false;
        // Its title is whole: a closing key or a later press ended it.
        bool ended = false;
        // The window that asked for it, and whether that window has had
        // some of it.
        xcb_window_t window = XCB_NONE;
        bool delivered = false;
        // Sent whole, closing key and all: the window has yet to be done
        // with it (withdraw), and later titles for it wait.
        bool answering = false;
        // Its window has had the focus for it.
        bool focused = false;
        bool done = false;
        // Its handlers have run, at handledAt.
        bool handled = false;
        Clock::time_point handledAt;
        // Reported to the main thread again then: its window closed first.
        std::optional<Clock::time_point> reportAgainAt;
    };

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
    void handleKey(const xcb_key_press_event_t& key);
    // A key typed while the keyboard is held for a title.
    void route(const xcb_key_press_event_t& key);
    // The keyboard goes on: to the next key while it is held, to whoever
    // has the focus when a grab of one key took it.
    void passOn();
    const Grab* matching(const xcb_key_press_event_t& key) const;
    bool holds(const Shortcut& shortcut) const;
    xcb_void_cookie_t passiveGrab(const Grab& grab);
    // Answers the report's number.
    quint64 report(const Shortcut& shortcut, bool holdsKeys);
    // A press of a holding shortcut at `time`: whether its keys are held.
    bool startPress(const Shortcut& shortcut, xcb_timestamp_t time);
    // A drag of ours runs, or may have begun unheard of: the pointer's
    // button that drags, or that went down on a window of ours, is still down.
    bool dragging();
    // A pointer button went down or up, wherever it went.
    void button(uint32_t button, bool down);
    // Top-level windows mapping are watched while the keyboard is held.
    void watchTopLevels(bool on);
    void topLevelMapped(const xcb_map_notify_event_t& mapped);
    bool isClosingKey(xcb_keycode_t keycode) const;
    // Return, Enter and Escape as the keyboard map has them now.
    void loadClosingKeys();
    // As a sent event; `marked` as held, for a window without the focus.
    void sendTo(xcb_window_t window, xcb_key_press_event_t key, bool marked);

    // The press whose title is being typed now; none while the keyboard is free.
    Press* typing();
    // The oldest press no window has asked for.
    Press* unclaimed();
    std::optional<Opening> claim(xcb_window_t window);
    // `press` is taken by the report answered now (a window claims it, or
    // none opens for it), whichever press that report was sent for.
    void answerReport(Press& press);
    bool holdForWindow(xcb_window_t window);
    void withdrawFrom(xcb_window_t window);
    // A press no window will take: its keys are dropped, and the keyboard
    // let go of when its title was still being typed.
    void drop(Press& press);
    // Moves the presses on: titles to their windows, in order, and presses
    // reported again or dropped when due.
    void settle();
    void deliver();
    std::optional<Clock::time_point> nextDue() const;
    bool isViewable(xcb_window_t window);
    void watch(xcb_window_t window, bool on);
    // A pointer button went down, wherever it went.
    void rawClick(uint32_t button, xcb_timestamp_t time);
    void clickedAway(xcb_window_t window);
    // The press's window shows: it takes the focus and what was held for it.
    void focus(Press& press);
    // Keys the server sent under the hold and this has yet to read join
    // `press`'s title; whether one of them ended it.
    bool takeKeysInFlight(Press& press);
    // The window with the focus for a title pressed a closing key.
    void closeFocused(const xcb_key_press_event_t& key);
    // The keyboard goes on to the window that had the focus before, after
    // a closing key the focused window had.
    void endClosing();
    // The title typed with the focus is over; `giveBack` the focus to the
    // window that had it before, as of `time` (a later change of the focus
    // stands).
    void unfocus(bool giveBack, xcb_timestamp_t time = XCB_CURRENT_TIME);
    bool hasFocus(xcb_window_t window);
    xcb_window_t currentFocus();
    // No window: none, the pointer's, or the root.
    bool isNowhere(xcb_window_t window) const;
    void focusOut(const xcb_focus_out_event_t& event);
    // The focus went to another window: the title ends.
    void leaveField();
    // The window that had the focus before the title (and those it lies in,
    // which take it off the screen with them) is watched while the title is
    // typed.
    void rememberBefore(xcb_window_t window, uint8_t revert);
    void unwatchBefore();
    // That window went: the window manager will move the focus.
    void beforeGone();
    // It moved it, or chose none in time: the field has it back.
    void rehome();
    // Another program's grab moved the focus from the field: over yet?
    void probeGrab();
    // The window manager's active window, if it shows.
    xcb_window_t activeWindow();
    // The topmost of the window manager's windows that shows.
    xcb_window_t topmostWindow();
    // Asks the window manager to make `window` active.
    void activate(xcb_window_t window, xcb_timestamp_t time);
    // An error the server sent back for a request not waited for.
    void refused(const xcb_generic_error_t& error);
    xcb_atom_t internAtom(const char* name);
    // Whether `window` belongs to the same program as `other`.
    bool sameProgram(xcb_window_t window, xcb_window_t other) const;

    // Made explicit and synchronous at `time`, or now when that time is past.
    bool takeKeyboard(xcb_timestamp_t time);
    // Lets the next key typed come.
    void allowNext();
    // Answers the sequence of the request that let go.
    uint16_t letGo();
    bool isDownNow(xcb_keycode_t keycode);
    // A closing key down as the keyboard is let go of: its repeats go
    // nowhere until it comes up.
    void swallow(xcb_keycode_t keycode);
    void stopSwallowing(xcb_keycode_t keycode);
    // On the root, with every modifier combination no other program holds.
    void grabWithAnyModifiers(xcb_keycode_t keycode);
    // When another program holds some combination of it.
    void grabEachModifier(xcb_keycode_t keycode);
    // Raw releases while a key is swallowed, raw clicks while a title is typed.
    void selectRawEvents();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<void(const Shortcut&, bool, quint64)> onPress_;
    std::function<void(xcb_window_t)> onClickedAway_;
    int wake_ = -1;

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool running_ = false;

    // The main thread's: a press that holds nothing is being handled, and
    // the number of the report being handled.
    bool handlingUnheld_ = false;
    quint64 handlingReport_ = 0;

    // The thread's own from here on.
    bool stopping_ = false;
    // XInput 2's major opcode; 0 without it.
    uint8_t inputOpcode_ = 0;
    uint32_t rawSelected_ = 0;
    std::vector<Grab> grabs_;
    std::vector<Shortcut> holdingShortcuts_;
    bool dragging_ = false;
    // The keyboard is held, synchronously, for the newest press's title.
    bool held_ = false;
    // The window-system time of the last key read, and when it was read.
    std::optional<xcb_timestamp_t> lastKeyTime_;
    Clock::time_point lastKeyReadAt_;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    std::deque<Press> presses_;
    // Windows that asked for keys and show.
    std::set<xcb_window_t> viewable_;
    std::vector<xcb_keycode_t> closingKeys_;
    // Closing keys still down after their titles ended.
    std::set<xcb_keycode_t> swallowing_;
    // Reports sent so far; those up to clickedAfter_ were sent before a
    // click ended a press no window had asked for.
    quint64 reports_ = 0;
    quint64 clickedAfter_ = 0;
    // The window typed into with the focus now, and where the focus was
    // before it (and how it was to revert).
    xcb_window_t focused_ = XCB_NONE;
    xcb_window_t focusBefore_ = XCB_NONE;
    uint8_t revertBefore_ = XCB_INPUT_FOCUS_PARENT;
    std::vector<xcb_window_t> beforeChain_;
    // Giving the focus back, not waited for: the request and its time.
    std::optional<unsigned int> givingBack_;
    xcb_timestamp_t givingBackAt_ = XCB_CURRENT_TIME;
    // The last few grabs that swallow a closing key, not waited for.
    std::deque<std::pair<xcb_keycode_t, unsigned int>> swallowGrabs_;
    // The window before went: the keyboard is frozen until the window
    // manager has chosen the next one, or until then.
    std::optional<Clock::time_point> rehomeUntil_;
    Keys rehomeKeys_;
    // Another program's grab moved the focus from the field; asked after
    // again then.
    bool suspended_ = false;
    Clock::time_point nextProbe_;
    // The window that had the focus from the field then.
    xcb_window_t grabTaker_ = XCB_NONE;
    xcb_atom_t seenAtom_ = XCB_ATOM_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    xcb_atom_t stackingAtom_ = XCB_ATOM_NONE;
    std::atomic<xcb_window_t> typingWindow_ = XCB_NONE;
    // Taking in the keys sent before a hand-over to a field with the focus,
    // and the sequence of the request that let go of the keyboard for it.
    bool draining_ = false;
    std::optional<uint16_t> heldUntil_;
    // A window of the program's, to tell its other windows by.
    xcb_window_t ourWindow_ = XCB_NONE;
    // The button that went down on a window of ours, while it is down.
    uint32_t ourButton_ = 0;

    std::atomic<bool> waiting_ = false;
    std::atomic<bool> uncommitted_ = false;
    // A closing key the focused window has, with the keyboard frozen until
    // it is done with it or until then.
    std::optional<xcb_keycode_t> closing_;
    Clock::time_point closingUntil_;
    std::thread thread_;
};

} // namespace brindo

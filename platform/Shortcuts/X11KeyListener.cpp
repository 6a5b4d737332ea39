#include "platform/Shortcuts/X11KeyListener.h"

#include "platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <utility>

namespace brindo {

namespace {

// The modifiers a shortcut may carry; every other bit of a press's state
// (Lock, Num Lock, buttons, the layout group) is ignored when matching.
constexpr quint16 kShortcutModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Auto-repeat starts well under a second after the press and repeats faster.
constexpr xcb_timestamp_t kRepeatWindowMs = 1000;

// Far more than anyone types before a window shows; the rest is dropped.
constexpr std::size_t kMostHeld = 4096;

// Return, Enter on the keypad and Escape: the keys that end a title.
constexpr std::array<xcb_keysym_t, 3> kClosingKeysyms = {0xff0d, 0xff8d, 0xff1b};

// A title whose press opened no window, ended by a closing key, is asked a
// window for again this much later (once the drag that kept it shut is over).
constexpr std::chrono::milliseconds kReportAgainAfter {300};

// How long the keyboard waits, at most, for a field to be done with a closing
// key that came while an input method showed text not yet committed, once the
// program has read that key; and before then, however busy it is.
constexpr std::chrono::milliseconds kCommitWait {1000};
constexpr std::chrono::milliseconds kCommitWaitBusy {10000};

// The window the user was in has gone while a title is typed: how long the
// keys wait for the window manager to choose the next one.
constexpr std::chrono::milliseconds kRehomeWait {500};

// How often another program's grab, which moved the focus, is asked after.
constexpr std::chrono::milliseconds kGrabProbeEvery {50};

bool isDown(const xcb_query_keymap_reply_t& keymap, xcb_keycode_t keycode)
{
    return ((keymap.keys[keycode / 8] >> (keycode % 8)) & 1) != 0;
}

bool contains(const std::vector<Shortcut>& list, const Shortcut& shortcut)
{
    return std::find(list.begin(), list.end(), shortcut) != list.end();
}

bool isPress(const xcb_key_press_event_t& key)
{
    return (key.response_type & ~0x80) == XCB_KEY_PRESS;
}

// The keyboard extension, asked for by hand: its client library is no
// dependency of ours, and one request is all it takes.
xcb_extension_t keyboardExtension = {"XKEYBOARD", 0};

// Makes the connection aware of keyboard layouts: the state of each key
// event then carries the layout group it was typed in, so that a held key
// handed to the toolkit reads as the same character (a z on a German layout
// stays a z). Without it the server reports the core protocol's state.
void useKeyboardExtension(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &keyboardExtension);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    // UseExtension, asking for version 1.0.
    struct {
        uint8_t majorOpcode = 0;
        uint8_t minorOpcode = 0;
        uint16_t length = 0;
        uint16_t wantedMajor = 1;
        uint16_t wantedMinor = 0;
    } request;
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t useExtension = {2, &keyboardExtension, 0, 0};
    const unsigned int sequence = xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &useExtension);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_wait_for_reply(connection, sequence, &error));
    std::free(error);
}

std::chrono::steady_clock::duration timeout()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(KeyboardHold::kTimeoutSeconds));
}

} // namespace

bool X11KeyListener::recordKey(KeyTimes& times, bool press, xcb_timestamp_t time)
{
    if (!press) {
        times.down = false;
        times.lastRelease = time;
        return false;
    }
    // A held key repeats as presses without releases (detectable
    // auto-repeat), or as a release and a press at the same instant. A
    // release we never saw must not silence the key for good, so a press
    // long after the last counts anew.
    const bool repeat = times.down ? time - times.lastPress < kRepeatWindowMs
                                   : times.lastRelease != 0 && time == times.lastRelease;
    times.down = true;
    times.lastPress = time;
    return repeat;
}

xcb_atom_t X11KeyListener::internAtom(const char* name)
{
    auto reply = xcbOwned(xcb_intern_atom_reply(connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
}

X11KeyListener::X11KeyListener(xcb_connection_t* connection, xcb_window_t root, xcb_window_t program,
    std::function<void(const Shortcut&, bool, quint64)> onPress, std::function<void(xcb_window_t)> onClickedAway)
    : connection_(connection)
    , root_(root)
    , onPress_(std::move(onPress))
    , onClickedAway_(std::move(onClickedAway))
    , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    running_ = wake_ >= 0 && root_ != XCB_NONE && xcb_connection_has_error(connection_) == 0;
    if (running_) {
        useKeyboardExtension(connection_);
        // Raw events tell a key's release and a click wherever they go; from
        // 2.1 on they come whoever holds the keyboard.
        inputOpcode_ = rawInputOpcode(connection_, 1);
        seenAtom_ = internAtom("_BRINDO_CLOSING_KEY_READ");
        activeAtom_ = internAtom("_NET_ACTIVE_WINDOW");
        stackingAtom_ = internAtom("_NET_CLIENT_LIST_STACKING");
        ourWindow_ = program;
        // Buttons are followed from the start: a drag of ours may begin
        // while the program is too busy to say so.
        selectRawEvents();
        thread_ = std::thread([this] { run(); });
        // Named, to be told apart in a debugger or a trace.
        pthread_setname_np(thread_.native_handle(), kThreadName);
    }
}

X11KeyListener::~X11KeyListener()
{
    post([this] {
        // Titles no window took are let go of, never typed anywhere.
        if (held_) {
            letGo();
        }
        if (focused_ != XCB_NONE) {
            unfocus(true);
        }
        for (const xcb_keycode_t keycode : std::set(swallowing_)) {
            stopSwallowing(keycode);
        }
        presses_.clear();
        xcb_flush(connection_);
        stopping_ = true;
    });
    if (thread_.joinable()) {
        thread_.join();
    }
    xcb_disconnect(connection_);
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

void X11KeyListener::post(std::function<void()> command)
{
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            commands_.push_back(std::move(command));
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
            return;
        }
    }
    // Nobody else touches the connection any more.
    command();
}

template <typename Answer>
Answer X11KeyListener::ask(std::function<Answer()> command)
{
    std::promise<Answer> answer;
    std::future<Answer> result = answer.get_future();
    post([&answer, &command] { answer.set_value(command()); });
    return result.get();
}

bool X11KeyListener::grab(const std::vector<Grab>& grabs)
{
    return ask<bool>([this, &grabs] {
        // No server to ask: nothing is taken.
        if (xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        std::vector<Grab> taken;
        bool refused = false;
        for (const Grab& wanted : grabs) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, passiveGrab(wanted))) {
                // BadAccess: another client holds this combination.
                std::free(error);
                refused = true;
            } else {
                taken.push_back(wanted);
            }
        }
        if (refused) {
            // Half a shortcut (working only with Num Lock off, say) is worse
            // than none: let go of what was taken.
            for (const Grab& held : taken) {
                xcb_ungrab_key(connection_, held.keycode, root_, held.modifiers);
            }
        } else {
            grabs_.insert(grabs_.end(), taken.begin(), taken.end());
        }
        xcb_flush(connection_);
        return !refused && !taken.empty();
    });
}

void X11KeyListener::ungrab(const Shortcut& shortcut)
{
    ask<bool>([this, shortcut] {
        std::erase_if(grabs_, [&](const Grab& held) {
            if (!(held.shortcut == shortcut)) {
                return false;
            }
            xcb_ungrab_key(connection_, held.keycode, root_, held.modifiers);
            return true;
        });
        // A round trip: the keys are free for another program once this returns.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return true;
    });
}

void X11KeyListener::setHolding(const std::vector<Shortcut>& shortcuts)
{
    post([this, shortcuts] {
        const std::vector<Shortcut> before = std::exchange(holdingShortcuts_, shortcuts);
        // Grabbed again, a combination changes its mode in place.
        for (const Grab& grab : grabs_) {
            if (contains(before, grab.shortcut) != contains(shortcuts, grab.shortcut)) {
                std::free(xcb_request_check(connection_, passiveGrab(grab)));
            }
        }
    });
}

bool X11KeyListener::holds(const Shortcut& shortcut) const
{
    return contains(holdingShortcuts_, shortcut);
}

xcb_void_cookie_t X11KeyListener::passiveGrab(const Grab& grab)
{
    // A shortcut that holds the keyboard freezes it at its press: what is
    // typed next waits in the server until this thread has taken the
    // keyboard, however soon it comes.
    const uint8_t keyboardMode = holds(grab.shortcut) ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
    return xcb_grab_key_checked(
        connection_, 1, root_, grab.modifiers, grab.keycode, XCB_GRAB_MODE_ASYNC, keyboardMode);
}

std::optional<KeyboardHold::Opening> X11KeyListener::handTo(QWidget& window)
{
    if (handlingUnheld_) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    return ask<std::optional<Opening>>([this, id] { return claim(id); });
}

bool X11KeyListener::holdFor(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    return ask<bool>([this, id, report = handlingReport_] {
        // The press being handled was ended by a click before its field
        // could show: the user has moved on, and no field takes the focus.
        if (report != 0 && report <= clickedAfter_) {
            return false;
        }
        return holdForWindow(id);
    });
}

bool X11KeyListener::wanted(quint64 report)
{
    return ask<bool>([this, report] { return report > clickedAfter_ || unclaimed() != nullptr; });
}

std::optional<quint32> X11KeyListener::serverTime()
{
    return ask<std::optional<quint32>>([this]() -> std::optional<quint32> {
        if (!lastKeyTime_) {
            return std::nullopt;
        }
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastKeyReadAt_);
        return *lastKeyTime_ + static_cast<xcb_timestamp_t>(since.count());
    });
}

void X11KeyListener::release()
{
    if (handlingUnheld_) {
        return;
    }
    post([this] {
        Press* press = unclaimed();
        if (press == nullptr) {
            return;
        }
        answerReport(*press);
        if (press->closed) {
            // Ended by a closing key, it is brindo's all the same: asked for
            // again a moment later.
            press->reportAgainAt = Clock::now() + kReportAgainAfter;
        } else {
            drop(*press);
        }
    });
}

void X11KeyListener::withdraw(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Waited for: the focus is back before the caller shows another window,
    // which must not lose it to the one given back here.
    ask<bool>([this, id] {
        withdrawFrom(id);
        return true;
    });
}

void X11KeyListener::closingKeyRead()
{
    post([this] {
        // The program is reading its keys again: its input method answers
        // the key in a moment, or has kept it.
        if (closing_) {
            closingUntil_ = std::min(closingUntil_, Clock::now() + kCommitWait);
        }
    });
}

void X11KeyListener::setDragging(bool dragging)
{
    post([this, dragging] { dragging_ = dragging; });
}

void X11KeyListener::handled(bool holdsKeys)
{
    handlingUnheld_ = false;
    handlingReport_ = 0;
    if (!holdsKeys) {
        return;
    }
    post([this] {
        for (Press& press : presses_) {
            if (!press.handled) {
                press.handled = true;
                press.handledAt = Clock::now();
                return;
            }
        }
    });
}

X11KeyListener::Press* X11KeyListener::typing()
{
    if (!held_ || presses_.empty() || presses_.back().ended || presses_.back().done) {
        return nullptr;
    }
    return &presses_.back();
}

X11KeyListener::Press* X11KeyListener::unclaimed()
{
    // Handlers run in the order of the presses, and each asks for the
    // oldest keys nobody asked for: a press reported again after its window
    // closed comes before those after it.
    for (Press& press : presses_) {
        if (!press.done && press.window == XCB_NONE) {
            return &press;
        }
    }
    return nullptr;
}

std::optional<KeyboardHold::Opening> X11KeyListener::claim(xcb_window_t window)
{
    Press* press = unclaimed();
    if (press == nullptr) {
        return std::nullopt;
    }
    press->window = window;
    ourWindow_ = window;
    typingWindow_ = window;
    answerReport(*press);
    watch(window, true);
    if (isViewable(window)) {
        viewable_.insert(window);
    }
    // The shortcut's own releases come after it: only a press is typing.
    const bool typedAhead = std::any_of(press->title.begin(), press->title.end(), isPress);
    const Opening opening {press->time, typedAhead, press->closed};
    deliver();
    return opening;
}

void X11KeyListener::answerReport(Press& press)
{
    const auto again = std::exchange(press.reportAgainAt, std::nullopt);
    if (!again) {
        return;
    }
    // Its own report was still to go out: the one answered now is a later
    // press's, which is owed this one in its place, or it would wait for a
    // window for good.
    bool later = false;
    for (Press& other : presses_) {
        if (later && !other.done && other.window == XCB_NONE && !other.reportAgainAt) {
            other.reportAgainAt = again;
            return;
        }
        later = later || &other == &press;
    }
}

bool X11KeyListener::holdForWindow(xcb_window_t window)
{
    // Typed for already, or with the focus: what comes next is its own.
    if (held_ || focused_ == window) {
        return true;
    }
    for (const Press& press : presses_) {
        if (press.chosen && !press.done && press.window == window) {
            return true;
        }
    }
    loadClosingKeys();
    Press press;
    press.time = lastKeyTime_.value_or(0);
    press.chosen = true;
    press.window = window;
    ourWindow_ = window;
    typingWindow_ = window;
    press.handled = true;
    press.handledAt = Clock::now();
    presses_.push_back(std::move(press));
    watch(window, true);
    if (isViewable(window)) {
        viewable_.insert(window);
    }
    waiting_ = true;
    deliver();
    return true;
}

void X11KeyListener::withdrawFrom(xcb_window_t window)
{
    if (focused_ == window && closing_) {
        endClosing();
    } else if (focused_ == window) {
        // Closed otherwise than by its closing key (a quit, the settings
        // window): the focus goes back where it was, unless it has moved on.
        unfocus(hasFocus(window));
    }
    viewable_.erase(window);
    watch(window, false);
    for (Press& press : presses_) {
        if (press.done || press.window != window) {
            continue;
        }
        if (press.delivered || press.chosen) {
            // The window had it: a title still being typed for it ends here.
            if (&press == typing()) {
                letGo();
            }
            press.title.clear();
            press.done = true;
        } else {
            // Closed before it had them: they are still brindo's, and a
            // window is asked for again.
            press.window = XCB_NONE;
            press.reportAgainAt = Clock::now();
        }
    }
}

void X11KeyListener::drop(Press& press)
{
    if (&press == typing()) {
        letGo();
    }
    press.title.clear();
    press.done = true;
}

void X11KeyListener::run()
{
    const int socket = xcb_get_file_descriptor(connection_);
    while (true) {
        runCommands();
        if (stopping_) {
            break;
        }
        readEvents();
        if (xcb_connection_has_error(connection_) != 0) {
            break;
        }
        settle();
        // Replies waited for while settling may have read events that the
        // socket will not announce again.
        while (handleQueuedEvents()) {
            settle();
        }
        int timeout = -1;
        if (const auto due = nextDue()) {
            const auto left = *due - Clock::now();
            timeout = std::max(0, static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(left).count())));
        }
        pollfd fds[] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if ((fds[1].revents & POLLIN) != 0) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
    }
    // What was asked meanwhile runs now; what is asked from here on runs
    // where it is asked, once these are done.
    std::lock_guard lock(mutex_);
    running_ = false;
    for (auto& command : commands_) {
        command();
    }
    commands_.clear();
}

void X11KeyListener::runCommands()
{
    while (true) {
        std::function<void()> command;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty()) {
                return;
            }
            command = std::move(commands_.front());
            commands_.pop_front();
        }
        command();
    }
}

void X11KeyListener::readEvents()
{
    // Replies waited for may have read events into xcb's queue: those come first.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(*event);
        std::free(event);
    }
}

bool X11KeyListener::handleQueuedEvents()
{
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        handle(*event);
        std::free(event);
        any = true;
    }
    return any;
}

void X11KeyListener::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & ~0x80;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        handleKey(reinterpret_cast<const xcb_key_press_event_t&>(event));
        return;
    case XCB_MAP_NOTIFY: {
        const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (mapped.event == root_ && mapped.event != mapped.window) {
            topLevelMapped(mapped);
            return;
        }
        // Windows that asked for keys (and those the window before lies in,
        // which none asks for keys of).
        viewable_.insert(mapped.window);
        return;
    }
    case XCB_UNMAP_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
        viewable_.erase(window);
        if (std::find(beforeChain_.begin(), beforeChain_.end(), window) != beforeChain_.end()) {
            beforeGone();
        }
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        if (std::find(beforeChain_.begin(), beforeChain_.end(), window) != beforeChain_.end()) {
            beforeGone();
        }
        return;
    }
    case 0:
        refused(reinterpret_cast<const xcb_generic_error_t&>(event));
        return;
    case XCB_FOCUS_OUT:
        focusOut(reinterpret_cast<const xcb_focus_out_event_t&>(event));
        return;
    case XCB_GE_GENERIC:
        break;
    default:
        return;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (inputOpcode_ == 0 || generic.extension != inputOpcode_) {
        return;
    }
    if (generic.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto keycode = static_cast<xcb_keycode_t>(
            reinterpret_cast<const xcb_input_raw_key_release_event_t&>(event).detail);
        if (swallowing_.contains(keycode)) {
            stopSwallowing(keycode);
        }
    } else if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto& click = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        button(click.detail, true);
        rawClick(click.detail, click.time);
    } else if (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
        button(reinterpret_cast<const xcb_input_raw_button_release_event_t&>(event).detail, false);
    }
}

void X11KeyListener::handleKey(const xcb_key_press_event_t& key)
{
    const bool press = isPress(key);
    const bool repeat = recordKey(keys_[key.detail], press, key.time);
    lastKeyTime_ = key.time;
    lastKeyReadAt_ = Clock::now();
    if (swallowing_.contains(key.detail)) {
        // Raw events tell its release, which ends the swallowing: until then
        // every press of it is a repeat. Without them, the times tell.
        if (!press || repeat || inputOpcode_ != 0) {
            // A closing key still down after its title: its repeats and its
            // release reach nothing. A repeat's release leaves it down.
            const bool up = held_ && !press && !isDownNow(key.detail);
            passOn();
            if (up || (!held_ && !isDownNow(key.detail))) {
                stopSwallowing(key.detail);
            }
            return;
        }
        // Pressed anew: it came up unseen.
        stopSwallowing(key.detail);
    }
    if (press && focused_ != XCB_NONE && key.event == focused_ && isClosingKey(key.detail)) {
        closeFocused(key);
        return;
    }
    if (press) {
        if (const Grab* grab = matching(key)) {
            // A shortcut's own keys never reach a window, and a held one
            // fires once. Pressed during a drag it opens nothing, whenever
            // the program gets to it; pressed in a field with the focus it
            // holds nothing, as the field goes on taking the keys.
            const bool holding = holds(grab->shortcut);
            const bool dragged = holding && dragging();
            const bool heldNow =
                !repeat && holding && !dragged && focused_ == XCB_NONE && startPress(grab->shortcut, key.time);
            if (heldNow) {
                allowNext();
            } else {
                passOn();
            }
            if (!repeat && !dragged) {
                report(grab->shortcut, heldNow);
            }
            return;
        }
    }
    if (heldUntil_ && static_cast<int16_t>(key.sequence - *heldUntil_) < 0 && focused_ != XCB_NONE && !held_) {
        // Sent to us under the hold just before it was handed to the field
        // (the server had not yet seen it let go): the field's all the same.
        sendTo(focused_, key, false);
        xcb_flush(connection_);
        return;
    }
    heldUntil_.reset();
    if (rehomeUntil_) {
        // Frozen for the field: its own, once it has the focus back.
        rehomeKeys_.push_back(key);
        return;
    }
    if (!held_) {
        // Through a grab of ours that is over: a new press goes on to where
        // it was typed, as if nothing had grabbed it; a repeat goes nowhere.
        xcb_allow_events(connection_, press && !repeat ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD,
            XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return;
    }
    route(key);
}

void X11KeyListener::route(const xcb_key_press_event_t& key)
{
    Press* press = typing();
    if (press == nullptr) {
        allowNext();
        return;
    }
    if (press->title.size() < kMostHeld) {
        press->title.push_back(key);
    }
    if (isPress(key) && isClosingKey(key.detail)) {
        // The title is whole. Sent first where its window shows, so that it
        // is ahead of anything typed after it.
        press->closed = true;
        press->ended = true;
        deliver();
        swallow(key.detail);
        letGo();
        return;
    }
    deliver();
    allowNext();
}

void X11KeyListener::passOn()
{
    if (held_) {
        allowNext();
        return;
    }
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

bool X11KeyListener::isClosingKey(xcb_keycode_t keycode) const
{
    return std::find(closingKeys_.begin(), closingKeys_.end(), keycode) != closingKeys_.end();
}

void X11KeyListener::loadClosingKeys()
{
    // Asked afresh each time: the keyboard map may have changed since.
    closingKeys_.clear();
    if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_)) {
        for (const xcb_keysym_t keysym : kClosingKeysyms) {
            if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
                for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
                    closingKeys_.push_back(*code);
                }
                std::free(codes);
            }
        }
        xcb_key_symbols_free(symbols);
    }
}

void X11KeyListener::sendTo(xcb_window_t window, xcb_key_press_event_t key, bool marked)
{
    key.event = window;
    key.child = XCB_NONE;
    // The toolkit reads each key with the modifiers it was typed with; the
    // mark tells a window of ours that has the focus whose key it is.
    if (marked) {
        key.state = static_cast<uint16_t>(key.state | kHeldKeyMark);
    }
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
}

const X11KeyListener::Grab* X11KeyListener::matching(const xcb_key_press_event_t& key) const
{
    const auto state = static_cast<quint16>(key.state & kShortcutModifiers);
    for (const Grab& grab : grabs_) {
        if (grab.keycode == key.detail && (grab.modifiers & kShortcutModifiers) == state) {
            return &grab;
        }
    }
    return nullptr;
}

quint64 X11KeyListener::report(const Shortcut& shortcut, bool holdsKeys)
{
    const quint64 id = ++reports_;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return id;
    }
    QMetaObject::invokeMethod(
        app, [onPress = onPress_, shortcut, holdsKeys, id] { onPress(shortcut, holdsKeys, id); },
        Qt::QueuedConnection);
    return id;
}

void X11KeyListener::button(uint32_t button, bool down)
{
    constexpr uint32_t kLastDragging = 3;
    if (button < 1 || button > kLastDragging) {
        return;
    }
    if (!down) {
        if (button == ourButton_) {
            ourButton_ = 0;
        }
        return;
    }
    // Pressed on a window of ours other than the field (the character): a
    // drag may be starting, which the program, busy, may hear of late.
    auto pointer = xcbOwned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    const bool ours = pointer && pointer->child != XCB_NONE && pointer->child != typingWindow_
        && sameProgram(pointer->child, ourWindow_);
    ourButton_ = ours ? button : 0;
}

void X11KeyListener::topLevelMapped(const xcb_map_notify_event_t& mapped)
{
    if (!held_ || mapped.override_redirect == 0 || sameProgram(mapped.window, ourWindow_)) {
        return;
    }
    // A window over the whole screen that no window manager places: a
    // screen locker about to take the keyboard, which it cannot while it is
    // held. It is let go of: the title so far waits for its field, which
    // takes the focus once it shows.
    auto geometry = xcbOwned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, mapped.window), nullptr));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (geometry && geometry->x <= 0 && geometry->y <= 0 && geometry->width >= screen->width_in_pixels
        && geometry->height >= screen->height_in_pixels) {
        letGo();
    }
}

bool X11KeyListener::dragging()
{
    if (!dragging_ && ourButton_ == 0) {
        return false;
    }
    // Only while a button is down: a drop the program has not heard of yet,
    // busy as it may be, has ended the drag all the same.
    auto pointer = xcbOwned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    constexpr uint16_t kButtons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    return pointer && (pointer->mask & kButtons) != 0;
}

bool X11KeyListener::startPress(const Shortcut& shortcut, xcb_timestamp_t time)
{
    if (!held_) {
        // With the press's time: the passive grab the press set off becomes
        // this explicit one, so not one key slips past between the two.
        if (!takeKeyboard(time)) {
            return false;
        }
        held_ = true;
        watchTopLevels(true);
    } else if (Press* typed = typing()) {
        // Pressed inside a title: that title ends here, without a closing key.
        typed->ended = true;
    }
    // Which keys close a title, as the keyboard map has them now: the keys
    // typed next wait in the server meanwhile.
    loadClosingKeys();
    Press press;
    press.shortcut = shortcut;
    press.time = time;
    presses_.push_back(std::move(press));
    waiting_ = true;
    selectRawEvents();
    return true;
}

void X11KeyListener::settle()
{
    const auto now = Clock::now();
    if (rehomeUntil_ && now >= *rehomeUntil_) {
        // The window manager chose none: the field keeps the focus.
        rehome();
    }
    if (suspended_ && now >= nextProbe_) {
        probeGrab();
    }
    if (closing_ && now >= closingUntil_) {
        // No answer: the input method kept the key for itself (committing
        // its text, as many do), and typing goes on in the field, as in any.
        closing_.reset();
        for (Press& press : presses_) {
            if (!press.done && press.window == focused_) {
                press.closed = false;
                press.ended = false;
                press.answering = false;
            }
        }
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    for (Press& press : presses_) {
        if (press.done || press.window != XCB_NONE) {
            continue;
        }
        if (press.reportAgainAt && now >= *press.reportAgainAt) {
            // Its window closed, or opened none, before it had the title.
            press.reportAgainAt.reset();
            press.handled = false;
            report(press.shortcut, true);
        } else if (!press.closed && press.handled && now >= press.handledAt + timeout()) {
            // Handled, and no window asked for it since: nobody will.
            drop(press);
        }
    }
    deliver();
    std::erase_if(presses_, [](const Press& press) { return press.done && press.handled; });
    waiting_ = std::any_of(presses_.begin(), presses_.end(), [](const Press& press) { return !press.done; });
    selectRawEvents();
}

void X11KeyListener::deliver()
{
    if (draining_) {
        return;
    }
    // In the order typed: a title waits for the one before it, and a window
    // gets a later title only once it is done with the last one's closing key.
    for (Press& press : presses_) {
        if (press.done) {
            continue;
        }
        if (press.answering || press.window == XCB_NONE || !viewable_.contains(press.window)) {
            break;
        }
        if (!press.ended) {
            // Still being typed: the window takes the focus, and the rest
            // comes to it through the focus, as to any window.
            if (!press.focused) {
                focus(press);
            }
            break;
        }
        for (const xcb_key_press_event_t& key : std::exchange(press.title, {})) {
            sendTo(press.window, key, true);
        }
        press.delivered = true;
        if (press.closed) {
            press.answering = true;
            break;
        }
        press.done = true;
    }
    xcb_flush(connection_);
}

std::optional<X11KeyListener::Clock::time_point> X11KeyListener::nextDue() const
{
    std::optional<Clock::time_point> due;
    const auto consider = [&due](Clock::time_point when) { due = due ? std::min(*due, when) : when; };
    if (closing_) {
        consider(closingUntil_);
    }
    if (rehomeUntil_) {
        consider(*rehomeUntil_);
    }
    if (suspended_) {
        consider(nextProbe_);
    }
    for (const Press& press : presses_) {
        if (press.done || press.window != XCB_NONE) {
            continue;
        }
        if (press.reportAgainAt) {
            consider(*press.reportAgainAt);
        } else if (!press.closed && press.handled) {
            consider(press.handledAt + timeout());
        }
    }
    return due;
}

bool X11KeyListener::isViewable(xcb_window_t window)
{
    auto attributes =
        xcbOwned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void X11KeyListener::watch(xcb_window_t window, bool on)
{
    // Our own selection on the window; its program's is its own.
    const uint32_t mask = on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE : 0;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void X11KeyListener::rawClick(uint32_t button, xcb_timestamp_t time)
{
    // Buttons 4 to 7 scroll.
    constexpr uint32_t kFirstScroll = 4;
    constexpr uint32_t kLastScroll = 7;
    Press* press = typing();
    const xcb_window_t window = press != nullptr ? press->window : focused_;
    if ((button >= kFirstScroll && button <= kLastScroll) || (press == nullptr && focused_ == XCB_NONE) || closing_) {
        return;
    }
    auto pointer = xcbOwned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    // On the window itself, or on another of ours (the character): typing goes on.
    if (!pointer || (window != XCB_NONE && pointer->child == window)
        || sameProgram(pointer->child, window != XCB_NONE ? window : ourWindow_)) {
        return;
    }
    // Elsewhere: the user has moved on, and the keys typed from now on are
    // for where they clicked, also when no field has shown yet.
    if (press != nullptr) {
        drop(*press);
        if (window == XCB_NONE) {
            // Its report opens no field, whenever the program gets to it.
            clickedAfter_ = reports_;
        }
    } else {
        // A window manager gives the focus to the window clicked, stamped
        // with the click's time, before or after this: given back as of just
        // before the click, the focus goes where it was only without one.
        unfocus(true, time - 1);
    }
    if (window != XCB_NONE) {
        clickedAway(window);
    }
}

void X11KeyListener::clickedAway(xcb_window_t window)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [onClickedAway = onClickedAway_, window] { onClickedAway(window); }, Qt::QueuedConnection);
    }
}

void X11KeyListener::focus(Press& press)
{
    const xcb_window_t window = press.window;
    if (held_ && takeKeysInFlight(press)) {
        // A closing key or a new press among them ended the title: it goes to
        // the window without the focus, as one typed whole before it showed.
        return;
    }
    auto before = xcbOwned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (before && before->focus != window) {
        rememberBefore(before->focus, before->revert_to);
    }
    focused_ = window;
    uncommitted_ = false;
    suspended_ = false;
    press.focused = true;
    press.delivered = true;
    // In one batch: the focus, then the keys typed before it showed, through
    // the toolkit's input context as if typed there (dead keys, compose, an
    // input method), then whatever still waits in the server. Should the
    // program die with it, the keys go to the window under the pointer: a
    // window manager that never learnt of this focus hands it on to nobody.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // A closing key freezes the keyboard at its press, so that the focus is
    // back before anything typed after it goes anywhere.
    for (const xcb_keycode_t keycode : closingKeys_) {
        xcb_grab_key(connection_, 0, window, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    }
    for (const xcb_key_press_event_t& key : std::exchange(press.title, {})) {
        sendTo(window, key, false);
    }
    if (held_) {
        // Once: a closing key among what waited freezes the keyboard again on
        // the window's grab, and a second ungrab would let the keys after it
        // into the title before this thread has read that key.
        heldUntil_ = letGo();
    }
    selectRawEvents();
    xcb_flush(connection_);
}

bool X11KeyListener::takeKeysInFlight(Press& press)
{
    // Under the hold the server sends one key at a time and freezes the
    // keyboard behind it: a key it sent since the last was let through is on
    // its way here. A round trip brings it, to take its place in the title
    // ahead of everything that waits behind it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::vector<xcb_generic_event_t*> others;
    draining_ = true;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            handle(*event);
            std::free(event);
        } else {
            others.push_back(event);
        }
    }
    draining_ = false;
    // The rest in the order they came, once the title is settled.
    for (xcb_generic_event_t* event : others) {
        handle(*event);
        std::free(event);
    }
    const bool ended = press.done || press.ended || !held_;
    if (ended && held_) {
        allowNext();
    }
    return ended;
}

void X11KeyListener::closeFocused(const xcb_key_press_event_t& key)
{
    const xcb_window_t window = focused_;
    for (Press& press : presses_) {
        if (!press.done && press.window == window && press.focused) {
            press.closed = true;
            press.ended = true;
            // The window has yet to be done with its closing key.
            press.answering = true;
        }
    }
    // The key itself is the field's; what follows it is the user's window's.
    sendTo(window, key, false);
    closing_ = key.detail;
    if (uncommitted_) {
        // An input method's text is committed where the focus is: it stays
        // until the field is done with the key, the keyboard frozen meanwhile.
        // The program may be busy (a save waiting on another program): the
        // wait for an input method that keeps the key counts from when it
        // has read the key, which the message sent after it tells.
        closingUntil_ = Clock::now() + kCommitWaitBusy;
        if (seenAtom_ != XCB_ATOM_NONE) {
            xcb_client_message_event_t read {};
            read.response_type = XCB_CLIENT_MESSAGE;
            read.format = 32;
            read.window = window;
            read.type = seenAtom_;
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&read));
        }
        xcb_flush(connection_);
        return;
    }
    endClosing();
}

void X11KeyListener::endClosing()
{
    const std::optional<xcb_keycode_t> keycode = std::exchange(closing_, std::nullopt);
    uncommitted_ = false;
    unfocus(true);
    if (keycode) {
        swallow(*keycode);
    }
    // Frozen at the press until here.
    letGo();
}

void X11KeyListener::unfocus(bool giveBack, xcb_timestamp_t time)
{
    const xcb_window_t window = std::exchange(focused_, XCB_NONE);
    for (const xcb_keycode_t keycode : closingKeys_) {
        xcb_ungrab_key(connection_, keycode, window, XCB_MOD_MASK_ANY);
    }
    xcb_window_t before = std::exchange(focusBefore_, XCB_NONE);
    uint8_t revert = revertBefore_;
    unwatchBefore();
    // Frozen for the window manager's choice: what waits goes on with the focus.
    const bool frozen = std::exchange(rehomeUntil_, std::nullopt).has_value();
    rehomeKeys_.clear();
    suspended_ = false;
    if (giveBack) {
        if (before == XCB_NONE) {
            // It went, and the window manager chose none while the title was
            // typed: the one it counts as active, or else the topmost of its
            // windows, which it is asked to make active too.
            before = activeWindow();
            revert = XCB_INPUT_FOCUS_PARENT;
            if (before == XCB_NONE) {
                before = topmostWindow();
                if (before != XCB_NONE) {
                    activate(before, time);
                }
            }
        }
        if (before == XCB_NONE) {
            xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, time);
        } else {
            // Watched, it is there as far as the server has told: no round
            // trip before the keyboard goes on. Gone all the same, the
            // refusal comes back, and the pointer's window has it then.
            givingBack_ = xcb_set_input_focus(connection_, revert, before, time).sequence;
            givingBackAt_ = time;
        }
    }
    if (frozen) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    selectRawEvents();
    xcb_flush(connection_);
}

void X11KeyListener::refused(const xcb_generic_error_t& error)
{
    if (givingBack_ && error.full_sequence == *givingBack_) {
        givingBack_.reset();
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, givingBackAt_);
        xcb_flush(connection_);
    }
    const auto grab = std::find_if(swallowGrabs_.begin(), swallowGrabs_.end(),
        [&](const auto& asked) { return asked.second == error.full_sequence; });
    if (grab != swallowGrabs_.end()) {
        const xcb_keycode_t keycode = grab->first;
        swallowGrabs_.erase(grab);
        grabEachModifier(keycode);
    }
}

xcb_window_t X11KeyListener::activeWindow()
{
    if (activeAtom_ == XCB_ATOM_NONE) {
        return XCB_NONE;
    }
    auto reply = xcbOwned(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < static_cast<int>(sizeof(xcb_window_t))) {
        return XCB_NONE;
    }
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return window != XCB_NONE && window != focused_ && isViewable(window) ? window : XCB_NONE;
}

xcb_window_t X11KeyListener::topmostWindow()
{
    if (stackingAtom_ == XCB_ATOM_NONE) {
        return XCB_NONE;
    }
    constexpr uint32_t kMostWindows = 4096;
    auto reply = xcbOwned(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, 0, root_, stackingAtom_, XCB_ATOM_WINDOW, 0, kMostWindows), nullptr));
    if (!reply) {
        return XCB_NONE;
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // Bottom to top.
    for (int i = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_window_t)) - 1; i >= 0;
         --i) {
        if (windows[i] != focused_ && !sameProgram(windows[i], focused_) && isViewable(windows[i])) {
            return windows[i];
        }
    }
    return XCB_NONE;
}

void X11KeyListener::activate(xcb_window_t window, xcb_timestamp_t time)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeAtom_;
    // As a pager asks: the user chose it.
    message.data.data32[0] = 2;
    message.data.data32[1] = time;
    xcb_send_event(connection_, 0, root_,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
}

void X11KeyListener::rememberBefore(xcb_window_t window, uint8_t revert)
{
    unwatchBefore();
    focusBefore_ = window;
    revertBefore_ = revert;
    // The window and those it lies in, up to the root: any of them going
    // takes it off the screen.
    for (xcb_window_t at = window; !isNowhere(at);) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, at, XCB_CW_EVENT_MASK, &mask);
        beforeChain_.push_back(at);
        auto tree = xcbOwned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr));
        if (!tree) {
            // Gone already.
            unwatchBefore();
            focusBefore_ = XCB_NONE;
            return;
        }
        at = tree->parent;
    }
}

void X11KeyListener::unwatchBefore()
{
    const uint32_t none = 0;
    for (const xcb_window_t window : std::exchange(beforeChain_, {})) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
    }
}

void X11KeyListener::beforeGone()
{
    unwatchBefore();
    focusBefore_ = XCB_NONE;
    if (focused_ == XCB_NONE || closing_ || held_ || rehomeUntil_) {
        return;
    }
    // The window manager gives the focus to a window of its choice next,
    // not knowing that the field has it: that is no move of the user's, and
    // the title goes on. Meanwhile the keys wait in the server. Held by
    // another program (a key of the window manager's, a desktop switch),
    // the keyboard is the user's doing, and the focus is judged as ever.
    auto grab = xcbOwned(xcb_grab_keyboard_reply(connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
        nullptr));
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
        return;
    }
    rehomeUntil_ = Clock::now() + kRehomeWait;
}

void X11KeyListener::rehome()
{
    rehomeUntil_.reset();
    // Where the window manager put the focus is where it goes back to.
    const xcb_window_t chosen = currentFocus();
    if (chosen != focused_ && !isNowhere(chosen) && !sameProgram(chosen, focused_)) {
        rememberBefore(chosen, XCB_INPUT_FOCUS_PARENT);
    }
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, focused_, XCB_CURRENT_TIME);
    for (const xcb_key_press_event_t& key : std::exchange(rehomeKeys_, {})) {
        sendTo(focused_, key, false);
    }
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11KeyListener::probeGrab()
{
    // Asked by taking the keyboard ourselves, and letting go at once.
    auto grab = xcbOwned(xcb_grab_keyboard_reply(connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
        nextProbe_ = Clock::now() + kGrabProbeEvery;
        return;
    }
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    suspended_ = false;
    // The grab is over: back with the field, nothing happened. Where the
    // window that took it has gone since (a locker's own), wherever the
    // focus went then (nowhere, or where the window manager put it) is no
    // choice of the user's: the field takes it back. With another window,
    // the user went there.
    const xcb_window_t focus = currentFocus();
    if (focus == focused_) {
        xcb_flush(connection_);
        return;
    }
    const xcb_window_t taker = std::exchange(grabTaker_, XCB_NONE);
    if (isNowhere(taker) || !isViewable(taker) || isNowhere(focus) || !isViewable(focus)) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, focused_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return;
    }
    leaveField();
}

bool X11KeyListener::hasFocus(xcb_window_t window)
{
    return currentFocus() == window;
}

xcb_window_t X11KeyListener::currentFocus()
{
    auto focus = xcbOwned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus ? focus->focus : xcb_window_t {XCB_NONE};
}

bool X11KeyListener::isNowhere(xcb_window_t window) const
{
    return window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root_;
}

void X11KeyListener::focusOut(const xcb_focus_out_event_t& event)
{
    // A grab (a screen locker's, a window manager's key) takes the focus for
    // a while and gives it back: the field is as it was afterwards. The
    // pointer's and a child window's moves are none of the field's.
    if (focused_ == XCB_NONE || closing_ || event.event != focused_ || event.mode == XCB_NOTIFY_MODE_GRAB
        || event.mode == XCB_NOTIFY_MODE_UNGRAB || event.detail == XCB_NOTIFY_DETAIL_POINTER
        || event.detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        return;
    }
    if (rehomeUntil_) {
        // The window manager's choice after the window before went.
        rehome();
        return;
    }
    if (event.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) {
        // Moved by a program that holds the keyboard (a screen locker, a
        // window manager's Alt-Tab): judged once it lets go.
        suspended_ = true;
        nextProbe_ = Clock::now() + kGrabProbeEvery;
        grabTaker_ = currentFocus();
        return;
    }
    leaveField();
}

void X11KeyListener::leaveField()
{
    // Given to another window (Alt-Tab, a click, a window that took it): the
    // title ends there, and nothing typed from now on reaches the field.
    const xcb_window_t window = focused_;
    unfocus(false);
    for (Press& press : presses_) {
        if (!press.done && press.window == window) {
            press.title.clear();
            press.done = true;
        }
    }
    clickedAway(window);
}

bool X11KeyListener::sameProgram(xcb_window_t window, xcb_window_t other) const
{
    // Every window of one connection shares the bits above the resource mask.
    const uint32_t clientBits = ~xcb_get_setup(connection_)->resource_id_mask;
    return window != XCB_NONE && (window & clientBits) == (other & clientBits);
}

bool X11KeyListener::takeKeyboard(xcb_timestamp_t time)
{
    const auto take = [this](xcb_timestamp_t when) {
        auto reply = xcbOwned(xcb_grab_keyboard_reply(connection_,
            xcb_grab_keyboard(connection_, 0, root_, when, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr));
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    };
    // A press that waited behind a grab of ours made since is older than
    // that grab, and the server refuses its time; frozen at the press, the
    // keyboard is taken as well now.
    return take(time) || (time != XCB_CURRENT_TIME && take(XCB_CURRENT_TIME));
}

void X11KeyListener::allowNext()
{
    // Taking in what came before a hand-over: the keyboard stays frozen.
    if (draining_) {
        return;
    }
    // Frozen again at the next key this sends us.
    xcb_allow_events(connection_, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

uint16_t X11KeyListener::letGo()
{
    // What waited in the server goes on to the window with the focus.
    const uint16_t sequence = xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME).sequence;
    held_ = false;
    watchTopLevels(false);
    xcb_flush(connection_);
    // The releases of keys down now go to that window, never here: what was
    // seen of them is forgotten, so that the next press of a shortcut does
    // not pass for the last one repeating. A swallowed key's is kept, to
    // tell its repeats.
    std::erase_if(keys_, [this](const auto& key) { return !swallowing_.contains(key.first); });
    // Up already (tapped): nothing to swallow. Asked after the grab ended,
    // with what waited behind it done.
    for (const xcb_keycode_t keycode : std::set(swallowing_)) {
        if (!isDownNow(keycode)) {
            stopSwallowing(keycode);
        }
    }
    selectRawEvents();
    return sequence;
}

bool X11KeyListener::isDownNow(xcb_keycode_t keycode)
{
    auto keymap = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    return keymap && isDown(*keymap, keycode);
}

void X11KeyListener::swallow(xcb_keycode_t keycode)
{
    if (!swallowing_.insert(keycode).second) {
        return;
    }
    // Its release is seen wherever it goes from before the grab on.
    selectRawEvents();
    grabWithAnyModifiers(keycode);
}

void X11KeyListener::grabWithAnyModifiers(xcb_keycode_t keycode)
{
    // Synchronous: what is typed after a repeat waits in the server until the
    // repeat's grab is let go of, then goes to the window with the focus.
    // Not waited for: the first repeat comes long after a refusal would.
    swallowGrabs_.emplace_back(keycode,
        xcb_grab_key(connection_, 0, root_, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)
            .sequence);
    // Answered long before a few more closing keys are typed.
    constexpr std::size_t kMostAsked = 8;
    if (swallowGrabs_.size() > kMostAsked) {
        swallowGrabs_.pop_front();
    }
}

void X11KeyListener::grabEachModifier(xcb_keycode_t keycode)
{
    if (!swallowing_.contains(keycode)) {
        return;
    }
    // Another program holds the key with some modifiers (a window manager's
    // Alt-Escape, say): every other combination is ours, and those repeats
    // go to that program, never to the one in front. The refusals come as
    // errors among the events, which pass them by.
    constexpr uint16_t kAllModifiers = 0xff;
    for (uint16_t modifiers = 0; modifiers <= kAllModifiers; ++modifiers) {
        xcb_grab_key(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    }
    xcb_flush(connection_);
}

void X11KeyListener::stopSwallowing(xcb_keycode_t keycode)
{
    if (swallowing_.erase(keycode) == 0) {
        return;
    }
    xcb_ungrab_key(connection_, keycode, root_, XCB_MOD_MASK_ANY);
    // That let go of every grab of the key on the root, a shortcut's on it
    // with some modifier (Control-Return, say) too: those are taken again.
    for (const Grab& grab : grabs_) {
        if (grab.keycode == keycode) {
            xcb_discard_reply(connection_, passiveGrab(grab).sequence);
        }
    }
    keys_.erase(keycode);
    selectRawEvents();
    xcb_flush(connection_);
}

void X11KeyListener::watchTopLevels(bool on)
{
    const uint32_t mask = on ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
}

void X11KeyListener::selectRawEvents()
{
    uint32_t wanted = 0;
    if (!swallowing_.empty()) {
        wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    }
    // Clicks end a title, and a button pressed on a window of ours may
    // start a drag: always followed.
    wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    if (inputOpcode_ == 0 || wanted == rawSelected_) {
        return;
    }
    selectRawInput(connection_, root_, wanted);
    rawSelected_ = wanted;
}

} // namespace brindo

#include "platform/Shortcuts/X11KeyListener.h"

#include "platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <utility>

namespace brindo {

namespace {

// The modifiers a shortcut may carry; every other bit of a press's state
// (Lock, Num Lock, buttons, the layout group) is ignored when matching.
constexpr quint16 kShortcutModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Auto-repeat starts well under a second after the press and repeats faster.
constexpr xcb_timestamp_t kRepeatWindowMs = 1000;

// More than anyone types in the time a hold may last; the rest is dropped.
constexpr std::size_t kMostHeld = 512;

// Return, Enter on the keypad and Escape: the keys that may close a window
// given keys.
constexpr std::array<xcb_keysym_t, 3> kClosingKeysyms = {0xff0d, 0xff8d, 0xff1b};

// The modifiers set again for each key typed again: Shift, Control, Mod1
// (Alt), Mod4 (Super) and Mod5 (AltGr). Lock and Num Lock toggle at a press
// and are left as they are.
constexpr std::array<int, 5> kHeldModifiers = {0, 2, 3, 6, 7};

bool isDown(const xcb_query_keymap_reply_t& keymap, xcb_keycode_t keycode)
{
    return ((keymap.keys[keycode / 8] >> (keycode % 8)) & 1) != 0;
}

bool contains(const std::vector<Shortcut>& list, const Shortcut& shortcut)
{
    return std::find(list.begin(), list.end(), shortcut) != list.end();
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

// XTEST, asked for by hand as well: it types keys again as if from the
// keyboard, which a terminal takes where it ignores sent events.
xcb_extension_t fakeInputExtension = {"XTEST", 0};

bool hasFakeInput(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &fakeInputExtension);
    return extension != nullptr && extension->present != 0;
}

// FakeInput: one key press or release at the server's current time.
void fakeKey(xcb_connection_t* connection, xcb_window_t root, uint8_t type, xcb_keycode_t keycode)
{
    struct {
        uint8_t majorOpcode = 0;
        uint8_t minorOpcode = 2;
        uint16_t length = 0;
        uint8_t type = 0;
        uint8_t detail = 0;
        uint8_t pad0[2] = {};
        uint32_t time = XCB_CURRENT_TIME;
        xcb_window_t root = XCB_NONE;
        uint8_t pad1[8] = {};
        int16_t rootX = 0;
        int16_t rootY = 0;
        uint8_t pad2[7] = {};
        uint8_t deviceId = 0;
    } request;
    static_assert(sizeof request == 36);
    request.type = type;
    request.detail = keycode;
    request.root = root;
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t fakeInput = {2, &fakeInputExtension, 2, 1};
    xcb_send_request(connection, 0, parts + 2, &fakeInput);
}

// A title whose press opened no window, ended by a closing key, is asked a
// window for again this much later.
constexpr std::chrono::milliseconds kReportAgainAfter {300};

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

X11KeyListener::X11KeyListener(
    xcb_connection_t* connection, xcb_window_t root, std::function<void(const Shortcut&, bool)> onPress)
    : connection_(connection)
    , root_(root)
    , onPress_(std::move(onPress))
    , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    running_ = wake_ >= 0 && root_ != XCB_NONE && xcb_connection_has_error(connection_) == 0;
    if (running_) {
        useKeyboardExtension(connection_);
        fakeInput_ = hasFakeInput(connection_);
        // Raw events tell a key's release wherever it goes; from 2.1 on they
        // come whoever holds the keyboard, but for the one grab that took it.
        inputOpcode_ = rawInputOpcode(connection_, 1);
        thread_ = std::thread([this] { run(); });
    }
}

X11KeyListener::~X11KeyListener()
{
    post([this] {
        // No window opens any more: what followed closing keys goes back, in
        // order, and so do titles no window was to take; the rest were
        // brindo's and go nowhere.
        for (std::size_t index = 0; index < presses_.size(); ++index) {
            Press& press = presses_[index];
            if (press.afterWaits()) {
                giveBackAfter(press, true);
            }
            if (press.mayGoBack() && press.released) {
                giveBackTitle(press);
            }
            press.stage = Press::Stage::done;
        }
        settle();
        stopSwallowing();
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
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    post([this, &grabs, &answer] {
        // No server to ask: nothing is taken.
        if (xcb_connection_has_error(connection_) != 0) {
            answer.set_value(false);
            return;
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
        answer.set_value(!refused && !taken.empty());
    });
    return result.get();
}

void X11KeyListener::ungrab(const Shortcut& shortcut)
{
    std::promise<void> done;
    std::future<void> result = done.get_future();
    post([this, shortcut, &done] {
        std::erase_if(grabs_, [&](const Grab& held) {
            if (!(held.shortcut == shortcut)) {
                return false;
            }
            xcb_ungrab_key(connection_, held.keycode, root_, held.modifiers);
            return true;
        });
        // A round trip: the keys are free for another program once this returns.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        done.set_value();
    });
    result.get();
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
        if (press->mayGoBack()) {
            press->released = true;
        } else {
            // Ended by a closing key, it is brindo's all the same: asked for
            // again a moment later, once the drag that kept its window shut
            // may be over.
            press->reportAgainAt = Clock::now() + kReportAgainAfter;
        }
    });
}

bool X11KeyListener::awaitsAnswer(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    return ask<bool>([this, id] {
        const xcb_window_t focused = readAll();
        const Press* press = answering(id);
        // A closing key that came past the hold (none was held for the
        // window): the window may stay while it has the keyboard.
        return press != nullptr ? mayStay(*press) : focused == id;
    });
}

std::optional<double> X11KeyListener::closingKeyUpFor(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    return ask<std::optional<double>>([this, id]() -> std::optional<double> {
        readAll();
        const Press* press = answering(id);
        // Nothing waits on the answer any more: no point waiting for it.
        if (press == nullptr || !press->afterWaits()) {
            return std::numeric_limits<double>::infinity();
        }
        if (!press->closerUpAt) {
            return std::nullopt;
        }
        return std::chrono::duration<double>(Clock::now() - *press->closerUpAt).count();
    });
}

bool X11KeyListener::answer(QWidget& window, bool staysOpen)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    return ask<bool>([this, id, staysOpen] { return answerFor(id, staysOpen); });
}

void X11KeyListener::withdraw(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] { withdrawFrom(id); });
}

void X11KeyListener::setDragging(bool dragging)
{
    post([this, dragging] { dragging_ = dragging; });
}

void X11KeyListener::handled(bool holdsKeys)
{
    handlingUnheld_ = false;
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

X11KeyListener::Press* X11KeyListener::unclaimed()
{
    // Handlers run in the order of the presses, and each asks for the
    // oldest keys nobody asked for: a press reported again after its window
    // closed comes before those after it.
    for (Press& press : presses_) {
        if (press.waitsForWindow() && press.window == XCB_NONE && !press.released) {
            return &press;
        }
    }
    return nullptr;
}

X11KeyListener::Press* X11KeyListener::answering(xcb_window_t window)
{
    for (Press& press : presses_) {
        if (press.stage == Press::Stage::answering && press.window == window) {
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
    press->reportAgainAt.reset();
    watch(window, true);
    origins_[window] = press->origin;
    grabClosingKeys(window);
    // A title still open gets the focus with it. A window the window manager
    // leaves alone has it before its program goes on: a loss of focus it has
    // not read yet does not close it then.
    if (!press->closed() && isViewable(window)) {
        readyForKeys(window);
    }
    windowsChanged_ = true;
    // The shortcut's own releases come after it: only a press is typing.
    const bool typedAhead = std::any_of(press->title.begin(), press->title.end(),
        [](const xcb_key_press_event_t& key) { return (key.response_type & ~0x80) == XCB_KEY_PRESS; });
    return Opening {press->time, typedAhead, press->closed()};
}

bool X11KeyListener::mayStay(const Press& press) const
{
    // Nothing typed after the closing key, not even the shortcut again, and
    // the keys after it not gone back yet.
    return press.afterWaits() && press.after.empty() && &press == &presses_.back();
}

bool X11KeyListener::answerFor(xcb_window_t window, bool staysOpen)
{
    grabServer();
    const xcb_window_t focused = readAll();
    Press* press = answering(window);
    bool stays = staysOpen && press == nullptr && focused == window;
    if (press != nullptr) {
        stays = staysOpen && mayStay(*press);
        if (stays) {
            // What is typed from now on is the window's, which the user sees.
            press->afterGone = true;
            readyForKeys(window);
        } else if (press->afterWaits()) {
            giveBackAfter(*press, false);
        }
        press->stage = Press::Stage::done;
        windowsChanged_ = true;
    }
    settle();
    ungrabServer();
    return stays;
}

void X11KeyListener::withdrawFrom(xcb_window_t window)
{
    ungrabClosingKeys(window);
    for (std::size_t index = 0; index < presses_.size(); ++index) {
        Press& press = presses_[index];
        if (press.window != window) {
            continue;
        }
        if (press.stage == Press::Stage::answering) {
            if (press.afterWaits()) {
                giveBackAfter(press, true);
            }
            press.stage = Press::Stage::done;
        } else if (press.waitsForWindow()) {
            // Closed before it had them: they are still brindo's, and a
            // window is asked for again.
            press.window = XCB_NONE;
            press.reportAgainAt = Clock::now();
        }
    }
    windowsChanged_ = true;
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
    if (type == XCB_MAP_NOTIFY || type == XCB_FOCUS_IN) {
        // Only windows that asked for keys are watched.
        windowsChanged_ = true;
        return;
    }
    if (type == XCB_GE_GENERIC) {
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (inputOpcode_ == 0 || generic.extension != inputOpcode_) {
            return;
        }
        if (generic.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            rawRelease(static_cast<xcb_keycode_t>(
                reinterpret_cast<const xcb_input_raw_key_release_event_t&>(event).detail));
        } else if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            rawClick(reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail);
        }
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        handleKey(reinterpret_cast<const xcb_key_press_event_t&>(event), event.full_sequence);
    }
}

void X11KeyListener::handleKey(const xcb_key_press_event_t& key, uint32_t sequence)
{
    const bool press = (key.response_type & ~0x80) == XCB_KEY_PRESS;
    const bool repeat = recordKey(keys_[key.detail], press, key.time);
    lastKeyTime_ = key.time;
    lastKeyReadAt_ = Clock::now();
    if (swallows(key, sequence)) {
        // Its repeats go nowhere. The grab of that key alone that took this
        // one holds the whole keyboard: let go of at once.
        if (keyboard_ == Keyboard::free) {
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
        // Released while a grab of ours held the keyboard, the key's raw
        // release went nowhere: the server's keymap tells it from a repeat's
        // release, which leaves the key down. Up in the keymap, the key may
        // still have a repeat and its release on their way here, sent
        // before the swallowing ends and so swallowed too.
        if (swallowed_ != 0 && !press && !isDownNow(key.detail)) {
            stopSwallowing();
        }
        return;
    }
    // Past the end of its swallowing: a key like any other.
    if (key.detail == wasSwallowed_) {
        wasSwallowed_ = 0;
    }
    if (press) {
        if (const Grab* grab = matching(key)) {
            // A shortcut's own keys never reach a window, and a held one
            // fires once. Through our own grab the press froze nothing.
            const bool throughPassiveGrab = keyboard_ == Keyboard::free;
            const bool held = !repeat && holds(grab->shortcut) && !dragging() && hold(grab->shortcut, key.time);
            if (throughPassiveGrab) {
                allowKeyboard(key.time);
                if (!held) {
                    // The press's grab would keep the keyboard until the
                    // shortcut's key comes up: what is typed goes on now.
                    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
                    xcb_flush(connection_);
                }
            }
            if (!repeat) {
                report(grab->shortcut, held);
            }
            return;
        }
        // We listen for keys on no window: a key reported for one came
        // through our grab of Return, Enter and Escape on it.
        if (keyboard_ == Keyboard::free && closingGrabs_.contains(key.event)) {
            holdAfterClosingKey(key);
            return;
        }
    }
    if (keyboard_ == Keyboard::free) {
        // Came through a grab of ours in the moment it held the keyboard.
        strays_.push_back(key);
        return;
    }
    route(key, repeat);
}

void X11KeyListener::route(const xcb_key_press_event_t& key, bool repeat)
{
    const bool press = (key.response_type & ~0x80) == XCB_KEY_PRESS;
    // A closing key's repeats and release belong with its press, which went
    // to the window: never typed after it, nor typed again anywhere.
    if (const auto closer = closers_.find(key.detail); closer != closers_.end()) {
        if (!press || repeat) {
            closer->second = press;
            closerUp(key.detail, !press);
            return;
        }
        // Pressed anew: a key like any other.
        closers_.erase(closer);
    }
    Press* newest = presses_.empty() ? nullptr : &presses_.back();
    if (newest != nullptr && newest->stage == Press::Stage::typing) {
        keep(newest->title, key);
        if (press && isClosingKey(key.detail)) {
            // The title is whole: from here on it only waits for its window.
            newest->stage = Press::Stage::closed;
            newest->closer = key.detail;
            newest->closedAt = Clock::now();
            closers_[key.detail] = true;
            selectRawEvents();
        }
        return;
    }
    if (newest != nullptr && newest->afterWaits()) {
        keep(newest->after, key);
        return;
    }
    strays_.push_back(key);
}

bool X11KeyListener::swallows(const xcb_key_press_event_t& key, uint32_t sequence) const
{
    if (swallowed_ != 0) {
        return key.detail == swallowed_;
    }
    // Sequence numbers wrap around.
    return key.detail == wasSwallowed_ && static_cast<int32_t>(sequence - swallowEnded_) < 0;
}

void X11KeyListener::closerUp(xcb_keycode_t keycode, bool up)
{
    // A repeat comes as a release and a press at one moment: the last
    // release counts.
    for (Press& press : presses_) {
        if (press.closer == keycode && press.afterWaits()) {
            press.closerUpAt = up ? std::optional(Clock::now()) : std::nullopt;
        }
    }
}

void X11KeyListener::rawRelease(xcb_keycode_t keycode)
{
    if (const auto closer = closers_.find(keycode); closer != closers_.end()) {
        closer->second = false;
        closerUp(keycode, true);
    }
    if (keycode == swallowed_) {
        stopSwallowing();
        // Its release went elsewhere: a press from now on is a new one.
        keys_.erase(keycode);
    }
    selectRawEvents();
}

void X11KeyListener::rawClick(uint32_t button)
{
    // Buttons 4 to 7 scroll.
    constexpr uint32_t kFirstScroll = 4;
    constexpr uint32_t kLastScroll = 7;
    if ((button >= kFirstScroll && button <= kLastScroll) || presses_.empty() || !presses_.back().afterWaits()) {
        return;
    }
    // What is typed from now on is for the window clicked, which takes the
    // focus; what was typed before goes where it was typed.
    auto pointer = xcbOwned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (pointer) {
        presses_.back().clicks.emplace_back(presses_.back().after.size(), pointer->child);
    }
}

void X11KeyListener::holdAfterClosingKey(const xcb_key_press_event_t& key)
{
    const xcb_window_t window = key.event;
    // The keyboard froze at the key: taken with its time, nothing typed
    // after it reaches the window before the window has answered.
    if (takeFrozenKeyboard(key.time)) {
        keyboard_ = Keyboard::held;
        Press press;
        press.stage = Press::Stage::answering;
        press.time = key.time;
        press.typedIn = window;
        press.origin = origins_[window];
        press.window = window;
        press.handled = true;
        press.handledAt = Clock::now();
        press.closer = key.detail;
        press.closedAt = press.handledAt;
        presses_.push_back(std::move(press));
        closers_[key.detail] = true;
        waiting_ = true;
        selectRawEvents();
    }
    allowKeyboard(key.time);
    sendTo(window, key);
    xcb_flush(connection_);
}

void X11KeyListener::keep(Keys& keys, const xcb_key_press_event_t& key)
{
    if (keys.size() < kMostHeld) {
        keys.push_back(key);
    }
}

bool X11KeyListener::isClosingKey(xcb_keycode_t keycode) const
{
    return std::find(closingKeys_.begin(), closingKeys_.end(), keycode) != closingKeys_.end();
}

void X11KeyListener::grabClosingKeys(xcb_window_t window)
{
    if (closingGrabs_.contains(window)) {
        return;
    }
    loadClosingKeys();
    // Frozen at the press, with any modifiers.
    for (const xcb_keycode_t code : closingKeys_) {
        xcb_grab_key(connection_, 0, window, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    }
    closingGrabs_[window] = closingKeys_;
    xcb_flush(connection_);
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

void X11KeyListener::ungrabClosingKeys(xcb_window_t window)
{
    const auto grabbed = closingGrabs_.find(window);
    if (grabbed == closingGrabs_.end()) {
        return;
    }
    for (const xcb_keycode_t code : grabbed->second) {
        xcb_ungrab_key(connection_, code, window, XCB_MOD_MASK_ANY);
    }
    closingGrabs_.erase(grabbed);
    xcb_flush(connection_);
}

void X11KeyListener::sendTo(xcb_window_t window, xcb_key_press_event_t key, uint32_t mask)
{
    key.event = window;
    key.child = XCB_NONE;
    // The toolkit reads each key with the modifiers it was typed with.
    xcb_send_event(connection_, 0, window, mask, reinterpret_cast<const char*>(&key));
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

void X11KeyListener::report(const Shortcut& shortcut, bool holdsKeys)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app, [onPress = onPress_, shortcut, holdsKeys] { onPress(shortcut, holdsKeys); }, Qt::QueuedConnection);
}

bool X11KeyListener::dragging()
{
    if (!dragging_) {
        return false;
    }
    // Only while a button is down: a drop the program has not heard of yet,
    // busy as it may be, has ended the drag all the same.
    auto pointer = xcbOwned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    constexpr uint16_t kButtons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    return pointer && (pointer->mask & kButtons) != 0;
}

bool X11KeyListener::hold(const Shortcut& shortcut, xcb_timestamp_t time)
{
    // With the press's time: the passive grab the press set off becomes this
    // active one, so not one key slips past between the two.
    if (keyboard_ == Keyboard::free) {
        if (!takeFrozenKeyboard(time)) {
            return false;
        }
        keyboard_ = Keyboard::held;
    }
    // Which keys close a title, as the keyboard map has them now: the keys
    // typed next wait in the server meanwhile.
    loadClosingKeys();
    // A title still being typed ends here, without a closing key: it waits
    // for its window as it is.
    if (!presses_.empty() && presses_.back().stage == Press::Stage::typing) {
        presses_.back().stage = Press::Stage::waiting;
    }
    Press press;
    press.shortcut = shortcut;
    press.time = time;
    press.typedIn = focus();
    press.origin = press.typedIn;
    // Pressed in a window of ours that was given keys: they were typed for
    // where its own came from.
    if (const auto origin = origins_.find(press.origin); origin != origins_.end()) {
        press.origin = origin->second;
    }
    presses_.push_back(std::move(press));
    waiting_ = true;
    return true;
}

void X11KeyListener::allowKeyboard(xcb_timestamp_t time)
{
    // A press that froze the keyboard through a passive grab lets it go on;
    // otherwise this does nothing.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, time);
    xcb_flush(connection_);
}

void X11KeyListener::settle()
{
    const auto now = Clock::now();
    for (Press& press : presses_) {
        if (press.reportAgainAt && now >= *press.reportAgainAt && press.window == XCB_NONE) {
            // Its window closed, or opened none, before it had the title.
            press.reportAgainAt.reset();
            press.handled = false;
            report(press.shortcut, true);
        }
    }
    giveBackDue(now);
    handOverReady();
    windowsChanged_ = false;
    std::erase_if(presses_, [](const Press& press) { return press.stage == Press::Stage::done && press.handled; });
    if (keyboard_ != Keyboard::free && !needsKeyboard()) {
        // Read up to here first: a key on its way to us would be lost, and a
        // press read just now holds it anew.
        readAll();
        if (!needsKeyboard()) {
            letGo();
        }
    } else if (keyboard_ == Keyboard::frozen) {
        thaw();
    }
    passOnStrays();
    waiting_ = waiting();
    selectRawEvents();
}

void X11KeyListener::giveBackDue(Clock::time_point now)
{
    // In the order typed: a press's keys go back only once what was typed
    // before them for another window has. By index: reading the keys up to
    // now may add a press.
    for (std::size_t index = 0; index < presses_.size(); ++index) {
        Press& press = presses_[index];
        if (press.afterWaits() && now >= press.closedAt + timeout()) {
            giveBackAfter(press, true);
        }
        if (press.mayGoBack()) {
            // Handled, and no window asked for them since: nobody will.
            const bool nobodyWill = press.window == XCB_NONE && press.handled && now >= press.handledAt + timeout();
            if (press.released || nobodyWill) {
                press.stage = Press::Stage::goingBack;
            }
        }
        if (press.stage == Press::Stage::goingBack) {
            giveBackTitle(press);
        }
        if (press.afterWaits() || press.stage == Press::Stage::typing) {
            break;
        }
    }
}

void X11KeyListener::handOverReady()
{
    // In the order typed: a press's title waits until the window has
    // answered the closing key of the one before.
    for (std::size_t index = 0; index < presses_.size(); ++index) {
        Press& press = presses_[index];
        if (press.stage == Press::Stage::done) {
            continue;
        }
        if (!press.waitsForWindow() || press.window == XCB_NONE || !windowsChanged_ || !handOver(index)) {
            return;
        }
        if (presses_[index].stage != Press::Stage::done) {
            return;
        }
    }
}

std::optional<X11KeyListener::Clock::time_point> X11KeyListener::nextDue() const
{
    std::optional<Clock::time_point> due;
    const auto consider = [&due](Clock::time_point when) { due = due ? std::min(*due, when) : when; };
    for (const Press& press : presses_) {
        if (press.afterWaits()) {
            consider(press.closedAt + timeout());
        }
        if (press.mayGoBack() && press.window == XCB_NONE && press.handled) {
            consider(press.handledAt + timeout());
        }
        if (press.reportAgainAt) {
            consider(*press.reportAgainAt);
        }
    }
    return due;
}

bool X11KeyListener::handOver(std::size_t index)
{
    const xcb_window_t window = presses_[index].window;
    if (!isViewable(window)) {
        return false;
    }
    if (!presses_[index].closed()) {
        // Frozen, the keyboard keeps what is typed from here on in the
        // server, behind the title; every key typed before has been read,
        // and may have closed it.
        freeze();
        if (!presses_[index].closed() && !readyForKeys(window)) {
            thaw();
            return false;
        }
    }
    if (presses_[index].closed()) {
        // Without the focus, unless another window of the same program has
        // it: its toolkit would hand the keys to that one.
        const xcb_window_t focused = focus();
        const uint32_t clientBits = ~xcb_get_setup(connection_)->resource_id_mask;
        if (focused != window && isUsersWindow(focused) && (focused & clientBits) == (window & clientBits)) {
            focusOn(window);
        }
    }
    Press& press = presses_[index];
    for (const xcb_key_press_event_t& key : std::exchange(press.title, {})) {
        sendTo(window, key);
    }
    press.stage = press.closed() ? Press::Stage::answering : Press::Stage::done;
    if (std::none_of(presses_.begin(), presses_.end(), [&](const Press& other) {
            return other.stage != Press::Stage::done && other.window == window;
        })) {
        watch(window, false);
    }
    xcb_flush(connection_);
    return true;
}

bool X11KeyListener::readyForKeys(xcb_window_t window)
{
    const auto attributesCookie = xcb_get_window_attributes(connection_, window);
    const auto focusCookie = xcb_get_input_focus(connection_);
    auto attributes = xcbOwned(xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr));
    auto focused = xcbOwned(xcb_get_input_focus_reply(connection_, focusCookie, nullptr));
    if (!attributes || !focused || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    if (focused->focus == window) {
        return true;
    }
    // A window the window manager leaves alone is given the focus here, so
    // that its keys go to it however busy its program is; a managed one
    // gets it from the window manager.
    if (attributes->override_redirect == 0) {
        return false;
    }
    focusOn(window);
    return true;
}

void X11KeyListener::giveBackTitle(Press& press)
{
    // Never a title a closing key ended: that one is brindo's alone.
    if (press.closed()) {
        press.title.clear();
        press.stage = Press::Stage::done;
        return;
    }
    // With the server to ourselves, no other program's typing comes between
    // what was read last and what is typed again, nor moves the focus.
    grabServer();
    xcb_window_t focused = readAll();
    const Keys keys = std::exchange(press.title, {});
    press.stage = Press::Stage::done;
    typeBack(keys, press.origin, focused);
    ungrabServer();
}

void X11KeyListener::giveBackAfter(Press& press, bool focusBack)
{
    grabServer();
    xcb_window_t focused = readAll();
    const Keys after = std::exchange(press.after, {});
    const auto clicks = std::exchange(press.clicks, {});
    press.afterGone = true;
    const xcb_window_t origin = press.origin;
    // Typed into a window of ours that has the focus still (or it fell to
    // nobody): the focus goes back with them to where its keys came from.
    if (focusBack && !isUsersWindow(focused) && origin != XCB_NONE && origin != XCB_INPUT_FOCUS_POINTER_ROOT
        && isViewable(origin)) {
        focusOn(origin);
        focused = origin;
    }
    // To where they were typed, wherever the focus went meanwhile, and after
    // each click to the window clicked.
    std::vector<std::pair<std::size_t, xcb_window_t>> targets {{0, origin}};
    for (const auto& [at, top] : clicks) {
        const xcb_window_t clicked = clickedWindow(top, focused);
        targets.emplace_back(std::min(at, after.size()), isUsersWindow(clicked) ? clicked : origin);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto from = after.begin() + static_cast<std::ptrdiff_t>(targets[i].first);
        const auto to = i + 1 < targets.size() ? after.begin() + static_cast<std::ptrdiff_t>(targets[i + 1].first)
                                               : after.end();
        typeBack(Keys(from, to), targets[i].second, focused);
    }
    // The keys before a click went back where they were typed: the focus
    // ends where the user clicked last, as the window manager left it, also
    // when that click came after a later press's closing key.
    std::optional<xcb_window_t> userIsIn;
    if (!clicks.empty()) {
        userIsIn = targets.back().second;
    }
    bool later = false;
    for (const Press& other : presses_) {
        later = later || &other == &press;
        if (later && &other != &press && !other.clicks.empty()) {
            const xcb_window_t clicked = clickedWindow(other.clicks.back().second, focused);
            userIsIn = isUsersWindow(clicked) ? clicked : origin;
        }
    }
    if (userIsIn && focused != *userIsIn && isViewable(*userIsIn)) {
        focusOn(*userIsIn);
    }
    ungrabServer();
}

xcb_window_t X11KeyListener::clickedWindow(xcb_window_t top, xcb_window_t focused)
{
    if (top == XCB_NONE) {
        return XCB_NONE;
    }
    if (wmState_ == XCB_NONE) {
        static const char name[] = "WM_STATE";
        auto atom = xcbOwned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr));
        wmState_ = atom ? atom->atom : XCB_NONE;
    }
    // Breadth first below the frame the window manager put it in: the first
    // window a program's own (it has WM_STATE), or the focus on the way.
    std::deque<xcb_window_t> windows {top};
    constexpr int kMostLooked = 64;
    for (int looked = 0; !windows.empty() && looked < kMostLooked; ++looked) {
        const xcb_window_t window = windows.front();
        windows.pop_front();
        if (window == focused) {
            return window;
        }
        auto state = xcbOwned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, wmState_, XCB_ATOM_ANY, 0, 0), nullptr));
        if (state && state->type != XCB_NONE) {
            return window;
        }
        auto tree = xcbOwned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    return top;
}

bool X11KeyListener::isUsersWindow(xcb_window_t window) const
{
    return window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root_
        && !origins_.contains(window);
}

void X11KeyListener::typeBack(const Keys& keys, xcb_window_t target, xcb_window_t& focused)
{
    if (keys.empty()) {
        return;
    }
    const bool valid = target != XCB_NONE && target != XCB_INPUT_FOCUS_POINTER_ROOT;
    if (!valid || !isViewable(target)) {
        // Gone: to the window the user is in now, if any.
        if (!isUsersWindow(focused)) {
            return;
        }
        target = focused;
    }
    if (focused != target) {
        focusOn(target);
        focused = target;
    }
    if (!fakeInput_) {
        for (const xcb_key_press_event_t& key : keys) {
            sendTo(target, key, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
        }
        xcb_flush(connection_);
        return;
    }
    // Typed from the keyboard only while it is free: held, we would take
    // them ourselves. A press still being typed holds it again behind them.
    if (keyboard_ == Keyboard::free) {
        typeAgain(keys);
    } else if (!needsKeyboard()) {
        letGo();
        typeAgain(keys);
    } else {
        typeAgain(keys, true);
        keyboard_ = takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME) ? Keyboard::held : Keyboard::free;
    }
    xcb_flush(connection_);
}

void X11KeyListener::grabServer()
{
    if (serverGrabs_++ == 0) {
        xcb_grab_server(connection_);
    }
}

void X11KeyListener::ungrabServer()
{
    if (--serverGrabs_ == 0) {
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }
}

void X11KeyListener::typeAgain(const Keys& keys, bool letGoFirst)
{
    if (keys.empty() || !fakeInput_) {
        return;
    }
    auto mapping = xcbOwned(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    auto keymap = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    // The keyboard held for a title still being typed is let go only now,
    // every question asked: what is typed meanwhile comes to us, behind.
    if (letGoFirst) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    // Every key pressed here is released here: one left down would repeat
    // into the window for good, its own release having gone before.
    std::set<xcb_keycode_t> pressed;
    const auto type = [&](uint8_t kind, xcb_keycode_t keycode) {
        fakeKey(connection_, root_, kind, keycode);
        if (kind == XCB_KEY_PRESS) {
            pressed.insert(keycode);
        } else {
            pressed.erase(keycode);
        }
    };
    const auto releaseAll = [&] {
        for (const xcb_keycode_t keycode : std::set(pressed)) {
            type(XCB_KEY_RELEASE, keycode);
        }
    };
    if (!mapping || !keymap) {
        // Not knowing the modifiers, as they come.
        for (const xcb_key_press_event_t& key : keys) {
            type(key.response_type & ~0x80, key.detail);
        }
        releaseAll();
        return;
    }
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const auto isModifierKey = [&](xcb_keycode_t keycode) {
        return std::find(modifierKeys, modifierKeys + 8 * perModifier, keycode) != modifierKeys + 8 * perModifier;
    };
    // What is held down now would change every key: let go of first.
    std::vector<xcb_keycode_t> letGoOf;
    for (const int modifier : kHeldModifiers) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = modifierKeys[modifier * perModifier + i];
            if (code != 0 && isDown(*keymap, code)) {
                fakeKey(connection_, root_, XCB_KEY_RELEASE, code);
                letGoOf.push_back(code);
            }
        }
    }
    // A key held on another keyboard stays down for it: what it holds
    // cannot be taken off.
    if (!letGoOf.empty()) {
        auto stillDown = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
        std::erase_if(letGoOf, [&](xcb_keycode_t code) { return !stillDown || isDown(*stillDown, code); });
    }

    // Each key with the modifiers it was typed with, pressed for it here.
    std::array<xcb_keycode_t, 8> pressedFor = {};
    std::vector<xcb_keycode_t> stillHeld;
    for (const xcb_key_press_event_t& key : keys) {
        // Set below from each key's state.
        if (isModifierKey(key.detail)) {
            continue;
        }
        const uint8_t kind = key.response_type & ~0x80;
        if (kind == XCB_KEY_PRESS && isDown(*keymap, key.detail)
            && std::find(stillHeld.begin(), stillHeld.end(), key.detail) == stillHeld.end()) {
            // Still held where it was typed, through XTEST as well (another
            // program typing): pressed again it would only repeat, unseen.
            // Let go of first, it arrives as pressed.
            fakeKey(connection_, root_, XCB_KEY_RELEASE, key.detail);
            stillHeld.push_back(key.detail);
        }
        if (kind == XCB_KEY_PRESS) {
            for (const int modifier : kHeldModifiers) {
                const bool wanted = (key.state & (1U << modifier)) != 0;
                xcb_keycode_t& modifierKey = pressedFor[static_cast<std::size_t>(modifier)];
                if (wanted && modifierKey == 0) {
                    for (int i = 0; i < perModifier && modifierKey == 0; ++i) {
                        modifierKey = modifierKeys[modifier * perModifier + i];
                    }
                    if (modifierKey != 0) {
                        fakeKey(connection_, root_, XCB_KEY_PRESS, modifierKey);
                    }
                } else if (!wanted && modifierKey != 0) {
                    fakeKey(connection_, root_, XCB_KEY_RELEASE, modifierKey);
                    modifierKey = 0;
                }
            }
        }
        type(kind, key.detail);
    }
    releaseAll();
    for (const xcb_keycode_t modifierKey : pressedFor) {
        if (modifierKey != 0) {
            fakeKey(connection_, root_, XCB_KEY_RELEASE, modifierKey);
        }
    }
    // Held again, as they are held.
    for (const xcb_keycode_t code : letGoOf) {
        fakeKey(connection_, root_, XCB_KEY_PRESS, code);
    }
}

bool X11KeyListener::isDownNow(xcb_keycode_t keycode)
{
    auto keymap = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    return keymap && isDown(*keymap, keycode);
}

bool X11KeyListener::isViewable(xcb_window_t window)
{
    auto attributes =
        xcbOwned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11KeyListener::waiting() const
{
    return std::any_of(
        presses_.begin(), presses_.end(), [](const Press& press) { return press.stage != Press::Stage::done; });
}

bool X11KeyListener::needsKeyboard() const
{
    return std::any_of(presses_.begin(), presses_.end(), [](const Press& press) {
        return (press.stage == Press::Stage::typing && !press.released) || press.afterWaits();
    });
}

xcb_window_t X11KeyListener::focus()
{
    auto reply = xcbOwned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

void X11KeyListener::focusOn(xcb_window_t window)
{
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11KeyListener::watch(xcb_window_t window, bool on)
{
    // Our own selection on the window; its program's is its own.
    const uint32_t mask = on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE : 0;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

bool X11KeyListener::takeKeyboard(uint8_t keyboardMode, xcb_timestamp_t time)
{
    auto reply = xcbOwned(xcb_grab_keyboard_reply(connection_,
        xcb_grab_keyboard(connection_, 0, root_, time, XCB_GRAB_MODE_ASYNC, keyboardMode), nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool X11KeyListener::takeFrozenKeyboard(xcb_timestamp_t time)
{
    // A key that waited behind a grab of ours made since is older than that
    // grab, and the server refuses a grab with its time; frozen at the key,
    // the keyboard is taken as well now.
    return takeKeyboard(XCB_GRAB_MODE_ASYNC, time) || takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME);
}

xcb_window_t X11KeyListener::readAll()
{
    // Not frozen: what is typed while this runs comes here behind what was
    // read, rather than waiting in the server to pass ahead of keys typed
    // again once the keyboard is let go. The focus's answer comes behind
    // every key typed before it was asked.
    thaw();
    const xcb_window_t focused = focus();
    readEvents();
    return focused;
}

void X11KeyListener::freeze()
{
    // The grab's answer comes behind every key typed before it.
    if (keyboard_ == Keyboard::frozen || takeKeyboard(XCB_GRAB_MODE_SYNC, XCB_CURRENT_TIME)) {
        keyboard_ = Keyboard::frozen;
    }
    readEvents();
}

void X11KeyListener::thaw()
{
    if (keyboard_ == Keyboard::frozen && takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME)) {
        keyboard_ = Keyboard::held;
    }
}

void X11KeyListener::letGo()
{
    swallowClosingKey();
    // What waited in the server goes on behind what was read.
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    keyboard_ = Keyboard::free;
    // The releases of keys down now go to the window with the focus, never
    // here: what was seen of them is forgotten, so that the next press of a
    // shortcut does not pass for the last one repeating. A key still held
    // repeats as a release and a press at one instant, which is told anew.
    keys_.clear();
}

void X11KeyListener::passOnStrays()
{
    if (strays_.empty() || keyboard_ != Keyboard::free) {
        return;
    }
    // The grab that brought them is over.
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    typeAgain(std::exchange(strays_, {}));
    xcb_flush(connection_);
}

void X11KeyListener::selectRawEvents()
{
    uint32_t wanted = 0;
    const bool closerDown = std::any_of(closers_.begin(), closers_.end(), [](const auto& closer) { return closer.second; });
    if (closerDown || swallowed_ != 0) {
        wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    }
    if (std::any_of(presses_.begin(), presses_.end(), [](const Press& press) { return press.afterWaits(); })) {
        wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    }
    if (inputOpcode_ == 0 || wanted == rawSelected_) {
        return;
    }
    selectRawInput(connection_, root_, wanted);
    rawSelected_ = wanted;
}

void X11KeyListener::swallowClosingKey()
{
    // Down as the server has it, with every key before read.
    for (const auto& [keycode, down] : std::exchange(closers_, {})) {
        if (down && swallowed_ == 0 && (rawSelected_ & XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) != 0
            && isDownNow(keycode)) {
            // Its repeats come here from now on, through a grab of that key
            // alone, until its raw release.
            grabWithAnyModifiers(keycode);
            swallowed_ = keycode;
        }
    }
    selectRawEvents();
}

void X11KeyListener::grabWithAnyModifiers(xcb_keycode_t keycode)
{
    xcb_generic_error_t* refused = xcb_request_check(connection_,
        xcb_grab_key_checked(
            connection_, 0, root_, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (refused == nullptr) {
        return;
    }
    std::free(refused);
    // Another program holds the key with some modifiers (a window manager's
    // Alt-Escape, say): every other combination is ours, and those repeats
    // go to that program, never to the one in front. The refusals come as
    // errors among the events, which pass them by.
    constexpr uint16_t kAllModifiers = 0xff;
    for (uint16_t modifiers = 0; modifiers <= kAllModifiers; ++modifiers) {
        xcb_grab_key(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
}

void X11KeyListener::stopSwallowing()
{
    if (swallowed_ == 0) {
        return;
    }
    // Events carry the number of the last request the server had done:
    // those sent before this one came while the key was swallowed.
    swallowEnded_ = xcb_ungrab_key(connection_, swallowed_, root_, XCB_MOD_MASK_ANY).sequence;
    // That let go of every grab of the key on the root, a shortcut's on it
    // with some modifier (Control-Return, say) too: those are taken again.
    for (const Grab& grab : grabs_) {
        if (grab.keycode == swallowed_) {
            xcb_discard_reply(connection_, passiveGrab(grab).sequence);
        }
    }
    wasSwallowed_ = std::exchange(swallowed_, 0);
    selectRawEvents();
    xcb_flush(connection_);
}

} // namespace brindo

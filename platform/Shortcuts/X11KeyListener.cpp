#include "platform/Shortcuts/X11KeyListener.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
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
        thread_ = std::thread([this] { run(); });
    }
}

X11KeyListener::~X11KeyListener()
{
    post([this] {
        // No window opens any more for what is held.
        for (Press& press : presses_) {
            press.goBack = true;
        }
        settle();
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

std::optional<quint32> X11KeyListener::handTo(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::promise<std::optional<quint32>> answer;
    std::future<std::optional<quint32>> result = answer.get_future();
    post([this, id, &answer] { answer.set_value(claim(id)); });
    return result.get();
}

void X11KeyListener::release()
{
    post([this] {
        if (Press* press = pressAnswering(XCB_NONE)) {
            press->goBack = true;
        }
    });
}

void X11KeyListener::withdraw(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] {
        ungrabClosingKeys(id);
        for (Press& press : presses_) {
            if (!press.done && press.window == id) {
                press.goBack = true;
            }
        }
    });
}

void X11KeyListener::stillOpen(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] {
        for (Press& press : presses_) {
            if (!press.done && press.window == id && press.awaitingAnswer) {
                press.awaitingAnswer = false;
                windowsChanged_ = true;
            }
        }
    });
}

void X11KeyListener::pressHandled()
{
    post([this] {
        for (Press& press : presses_) {
            if (!press.handled) {
                press.handled = true;
                press.handledAt = std::chrono::steady_clock::now();
                return;
            }
        }
    });
}

X11KeyListener::Press* X11KeyListener::pressAnswering(xcb_window_t window)
{
    // Handlers run in the order of the presses: the first press whose
    // handlers have not finished is the one being handled. A window that
    // asks later, after its press's handlers, takes the oldest keys nobody
    // asked for.
    for (Press& press : presses_) {
        if (!press.handled) {
            const bool free = !press.done && !press.goBack && (press.window == XCB_NONE || press.window == window);
            return free ? &press : nullptr;
        }
    }
    for (Press& press : presses_) {
        if (!press.done && !press.goBack && press.window == XCB_NONE) {
            return &press;
        }
    }
    return nullptr;
}

std::optional<quint32> X11KeyListener::claim(xcb_window_t window)
{
    Press* press = pressAnswering(window);
    if (press == nullptr) {
        return std::nullopt;
    }
    if (press->window != window) {
        press->window = window;
        watch(window, true);
    }
    origins_[window] = press->origin;
    grabClosingKeys(window);
    if (!grabbed_) {
        // The keyboard came back at the limit: taken again before the window
        // can have the focus, so that nothing typed from now on reaches it
        // before what was held.
        grabbed_ = takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME);
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
    }
    windowsChanged_ = true;
    return press->time;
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
            const auto left = *due - std::chrono::steady_clock::now();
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
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return;
    }
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const bool press = type == XCB_KEY_PRESS;
    const bool repeat = recordKey(keys_[key.detail], press, key.time);
    if (press) {
        if (const Grab* grab = matching(key)) {
            // A shortcut's own keys never reach a window, and a held one
            // fires once. Through our own grab the press froze nothing.
            const bool throughPassiveGrab = !grabbed_;
            const bool held = !repeat && holds(grab->shortcut) && hold(key.time);
            if (throughPassiveGrab) {
                thaw(key.time);
            }
            if (!repeat) {
                report(grab->shortcut, held);
            }
            return;
        }
        // We listen for keys on no window: a key reported for one came
        // through our grab of Return, Enter and Escape on it.
        if (!grabbed_ && closingGrabs_.contains(key.event)) {
            holdAfterClosingKey(key);
            return;
        }
    }
    if (!grabbed_) {
        return;
    }
    if (Press* newest = newestWaiting()) {
        keep(*newest, key, repeat);
    }
}

void X11KeyListener::holdAfterClosingKey(const xcb_key_press_event_t& key)
{
    const xcb_window_t window = key.event;
    // The keyboard froze at the key: taken with its time, nothing typed
    // after it reaches the window before the window has answered.
    grabbed_ = takeFrozenKeyboard(key.time);
    thaw(key.time);
    if (grabbed_) {
        Press press;
        press.time = key.time;
        press.origin = origins_[window];
        press.window = window;
        press.handled = true;
        press.handledAt = std::chrono::steady_clock::now();
        press.awaitingAnswer = true;
        press.closingKey = key.detail;
        press.closingKeyDown = true;
        presses_.push_back(std::move(press));
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
        waiting_ = true;
        lastWindow_ = window;
    }
    sendTo(window, key);
    xcb_flush(connection_);
}

void X11KeyListener::keep(Press& press, const xcb_key_press_event_t& key, bool repeat)
{
    const bool isPress = (key.response_type & ~0x80) == XCB_KEY_PRESS;
    if (press.closingKey != 0 && key.detail == press.closingKey) {
        if (!isPress && press.closingKeyDown) {
            press.closingKeyDown = false;
            return;
        }
        if (isPress && repeat) {
            press.closingKeyDown = true;
            return;
        }
        if (isPress) {
            // Pressed anew: a key like any other.
            press.closingKey = 0;
        }
    }
    if (press.keys.size() < kMostHeld) {
        press.keys.push_back(key);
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
    // Frozen at the press, with any modifiers.
    for (const xcb_keycode_t code : closingKeys_) {
        xcb_grab_key(connection_, 0, window, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    }
    closingGrabs_[window] = closingKeys_;
    xcb_flush(connection_);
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

bool X11KeyListener::hold(xcb_timestamp_t time)
{
    // With the press's time: the passive grab the press set off becomes this
    // active one, so not one key slips past between the two.
    if (!grabbed_ && !(grabbed_ = takeFrozenKeyboard(time))) {
        return false;
    }
    Press press;
    press.time = time;
    press.origin = focus();
    // Pressed in a window of ours that was given keys: they were typed for
    // where its own came from.
    if (const auto origin = origins_.find(press.origin); origin != origins_.end()) {
        press.origin = origin->second;
    }
    presses_.push_back(std::move(press));
    keyboardBack_ = std::chrono::steady_clock::now() + timeout();
    waiting_ = true;
    return true;
}

void X11KeyListener::thaw(xcb_timestamp_t time)
{
    // A press that froze the keyboard and was not taken as a hold (a
    // repeat, a hold refused) lets it go on; otherwise this does nothing.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, time);
    xcb_flush(connection_);
}

void X11KeyListener::settle()
{
    const auto now = std::chrono::steady_clock::now();
    // In the order typed: a press's keys wait for those of the presses before it.
    for (std::size_t i = 0; i < presses_.size();) {
        Press& press = presses_[i];
        if (press.done) {
            ++i;
            continue;
        }
        if (!press.goBack && press.window == XCB_NONE && press.handled && now >= press.handledAt + timeout()) {
            // Handled, and no window asked for them since.
            press.goBack = true;
        }
        if (press.goBack) {
            giveBack(i);
            continue;
        }
        if (press.window != XCB_NONE && !press.awaitingAnswer && windowsChanged_ && handOver(i)) {
            continue;
        }
        break;
    }
    windowsChanged_ = false;
    std::erase_if(presses_, [](const Press& press) { return press.done && press.handled; });
    if (grabbed_ && !waiting()) {
        letGo();
    } else if (grabbed_ && now >= keyboardBack_) {
        // The keyboard comes back; what is held stays held. Unless it would
        // only come back to the window the last keys went to: what is typed
        // there belongs behind them.
        if (focusIsWhereKeysWent()) {
            keyboardBack_ = now + timeout();
        } else {
            letGo();
        }
    }
    waiting_ = waiting();
}

std::optional<std::chrono::steady_clock::time_point> X11KeyListener::nextDue() const
{
    std::optional<std::chrono::steady_clock::time_point> due;
    if (grabbed_) {
        due = keyboardBack_;
    }
    for (const Press& press : presses_) {
        if (press.done) {
            continue;
        }
        if (press.window == XCB_NONE && press.handled && !press.goBack) {
            const auto back = press.handledAt + timeout();
            due = due ? std::min(*due, back) : back;
        }
        break;
    }
    return due;
}

bool X11KeyListener::handOver(std::size_t first)
{
    const xcb_window_t window = presses_[first].window;
    const bool wasGrabbed = grabbed_;
    // Frozen, the keyboard keeps what is typed from here on in the server;
    // the reply comes behind every key typed before.
    const bool frozen = takeKeyboard(XCB_GRAB_MODE_SYNC, XCB_CURRENT_TIME);
    grabbed_ = grabbed_ || frozen;
    readEvents();
    if (!readyForKeys(window)) {
        if (wasGrabbed) {
            takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME);
        } else if (frozen) {
            letGo();
        }
        return false;
    }
    for (std::size_t i = first; i < presses_.size(); ++i) {
        Press& press = presses_[i];
        if (press.done || press.goBack || press.window != window) {
            break;
        }
        std::vector<xcb_key_press_event_t> keys = std::exchange(press.keys, {});
        std::size_t sent = 0;
        while (sent < keys.size()) {
            const xcb_key_press_event_t& key = keys[sent++];
            sendTo(window, key);
            if ((key.response_type & ~0x80) == XCB_KEY_PRESS && isClosingKey(key.detail)) {
                // What follows waits for the window's answer to this key.
                press.awaitingAnswer = true;
                press.closingKey = key.detail;
                press.closingKeyDown = true;
                break;
            }
        }
        if (!press.awaitingAnswer) {
            press.done = true;
            continue;
        }
        KeyTimes closingKey;
        recordKey(closingKey, true, keys[sent - 1].time);
        for (std::size_t k = sent; k < keys.size(); ++k) {
            const xcb_key_press_event_t& key = keys[k];
            const bool repeat = key.detail == press.closingKey
                && recordKey(closingKey, (key.response_type & ~0x80) == XCB_KEY_PRESS, key.time);
            keep(press, key, repeat);
        }
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
        break;
    }
    lastWindow_ = window;
    if (std::none_of(presses_.begin(), presses_.end(),
            [&](const Press& press) { return !press.done && press.window == window; })) {
        watch(window, false);
    }
    // Behind the held keys, the ones that waited in the server go to the
    // window, unless a later press holds them.
    if (waiting() && std::chrono::steady_clock::now() < keyboardBack_) {
        takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME);
    } else {
        letGo();
    }
    return true;
}

bool X11KeyListener::readyForKeys(xcb_window_t window)
{
    const auto attributesCookie = xcb_get_window_attributes(connection_, window);
    const auto focusCookie = xcb_get_input_focus(connection_);
    auto attributes = owned(xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr));
    auto focused = owned(xcb_get_input_focus_reply(connection_, focusCookie, nullptr));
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
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    return true;
}

void X11KeyListener::giveBack(std::size_t index)
{
    // With the server to ourselves, no other program's typing comes between
    // what was read last and what is typed again, nor moves the focus.
    xcb_grab_server(connection_);
    // Every key typed until now is read.
    const xcb_window_t focused = focus();
    readEvents();
    Press& press = presses_[index];
    std::vector<xcb_key_press_event_t> keys = std::exchange(press.keys, {});
    press.done = true;
    const xcb_window_t window = press.window;
    const xcb_window_t origin = press.origin;
    if (window != XCB_NONE
        && std::none_of(presses_.begin(), presses_.end(),
            [&](const Press& other) { return !other.done && other.window == window; })) {
        watch(window, false);
    }
    const bool free = !waiting();
    const bool valid = origin != XCB_NONE && origin != XCB_INPUT_FOCUS_POINTER_ROOT;
    // The window that asked for them, closing, would hand the focus back
    // only once it has faded out: it goes back now, before the keys.
    const bool moveFocus = valid && focused == window && window != XCB_NONE && isViewable(origin);
    if (moveFocus) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, origin, XCB_CURRENT_TIME);
    }
    if (fakeInput_ && (moveFocus || focused == origin)) {
        // Typed from the keyboard only while it is free: held, we would take
        // them again ourselves. A later press's keys are held again behind them.
        const bool wasGrabbed = grabbed_;
        if (wasGrabbed) {
            letGo();
        }
        typeAgain(keys);
        if (wasGrabbed && !free) {
            grabbed_ = takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME);
        }
    } else {
        if (valid) {
            // Another window has the focus: to the window they were typed
            // in, as sent events, rather than into another program.
            for (const xcb_key_press_event_t& key : keys) {
                sendTo(origin, key, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
            }
        }
        if (grabbed_ && free) {
            letGo();
        }
    }
    if (moveFocus && !free) {
        // A later press waits, for this window again as like as not.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, focused, XCB_CURRENT_TIME);
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
}

void X11KeyListener::typeAgain(const std::vector<xcb_key_press_event_t>& keys)
{
    if (keys.empty()) {
        return;
    }
    auto mapping = owned(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    auto keymap = owned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    if (!mapping || !keymap) {
        // Not knowing the modifiers, as they come.
        for (const xcb_key_press_event_t& key : keys) {
            fakeKey(connection_, root_, key.response_type & ~0x80, key.detail);
        }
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
    auto stillDown = owned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    std::erase_if(letGoOf, [&](xcb_keycode_t code) { return !stillDown || isDown(*stillDown, code); });

    // Each key with the modifiers it was typed with, pressed for it here.
    std::array<xcb_keycode_t, 8> pressedFor = {};
    std::vector<xcb_keycode_t> stillHeld;
    for (const xcb_key_press_event_t& key : keys) {
        // Set below from each key's state.
        if (isModifierKey(key.detail)) {
            continue;
        }
        const uint8_t type = key.response_type & ~0x80;
        if (type == XCB_KEY_PRESS && isDown(*keymap, key.detail)
            && std::find(stillHeld.begin(), stillHeld.end(), key.detail) == stillHeld.end()) {
            // Still held where it was typed, through XTEST as well (another
            // program typing): pressed again it would only repeat, unseen.
            // Let go of first, it arrives as pressed; its release follows.
            fakeKey(connection_, root_, XCB_KEY_RELEASE, key.detail);
            stillHeld.push_back(key.detail);
        }
        if (type == XCB_KEY_PRESS) {
            for (const int modifier : kHeldModifiers) {
                const bool wanted = (key.state & (1U << modifier)) != 0;
                xcb_keycode_t& pressed = pressedFor[static_cast<std::size_t>(modifier)];
                if (wanted && pressed == 0) {
                    for (int i = 0; i < perModifier && pressed == 0; ++i) {
                        pressed = modifierKeys[modifier * perModifier + i];
                    }
                    if (pressed != 0) {
                        fakeKey(connection_, root_, XCB_KEY_PRESS, pressed);
                    }
                } else if (!wanted && pressed != 0) {
                    fakeKey(connection_, root_, XCB_KEY_RELEASE, pressed);
                    pressed = 0;
                }
            }
        }
        fakeKey(connection_, root_, type, key.detail);
    }
    for (const xcb_keycode_t pressed : pressedFor) {
        if (pressed != 0) {
            fakeKey(connection_, root_, XCB_KEY_RELEASE, pressed);
        }
    }
    // Held again, as they are held.
    for (const xcb_keycode_t code : letGoOf) {
        fakeKey(connection_, root_, XCB_KEY_PRESS, code);
    }
}

bool X11KeyListener::isViewable(xcb_window_t window)
{
    auto attributes =
        owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11KeyListener::waiting() const
{
    return std::any_of(presses_.begin(), presses_.end(), [](const Press& press) { return !press.done; });
}

X11KeyListener::Press* X11KeyListener::newestWaiting()
{
    for (auto it = presses_.rbegin(); it != presses_.rend(); ++it) {
        if (!it->done) {
            return &*it;
        }
    }
    return nullptr;
}

bool X11KeyListener::focusIsWhereKeysWent()
{
    if (lastWindow_ == XCB_NONE || focus() != lastWindow_) {
        return false;
    }
    auto attributes = owned(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, lastWindow_), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t X11KeyListener::focus()
{
    auto reply = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : XCB_NONE;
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
    auto reply = owned(xcb_grab_keyboard_reply(connection_,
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

void X11KeyListener::letGo()
{
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    grabbed_ = false;
    // The releases of keys down now go to the window with the focus, never
    // here: what was seen of them is forgotten, so that the next press of a
    // shortcut does not pass for the last one repeating. A key still held
    // repeats as a release and a press at one instant, which is told anew.
    keys_.clear();
}

} // namespace brindo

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
        // No window opens any more for what is held.
        for (Press& press : presses_) {
            press.noWindow = true;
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
    if (handlingUnheld_) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::promise<std::optional<quint32>> answer;
    std::future<std::optional<quint32>> result = answer.get_future();
    post([this, id, &answer] { answer.set_value(claim(id)); });
    return result.get();
}

void X11KeyListener::release()
{
    if (handlingUnheld_) {
        return;
    }
    post([this] {
        if (Press* press = pressAnswering(XCB_NONE)) {
            press->noWindow = true;
        }
    });
}

void X11KeyListener::withdraw(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] {
        ungrabClosingKeys(id);
        for (Press& press : presses_) {
            if (press.window == id) {
                press.noWindow = true;
            }
        }
    });
}

void X11KeyListener::stillOpen(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] {
        for (Press& press : presses_) {
            if (press.window == id && press.stage == Press::Stage::answering) {
                press.keptOpen = true;
                windowsChanged_ = true;
            }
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
    if (!holdsKeys) {
        return;
    }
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
    const auto free = [](const Press& press) { return press.stage == Press::Stage::held && !press.noWindow; };
    // Handlers run in the order of the presses: the first press whose
    // handlers have not finished is the one being handled. A window that
    // asks later, after its press's handlers, takes the oldest keys nobody
    // asked for.
    for (Press& press : presses_) {
        if (!press.handled) {
            return free(press) && (press.window == XCB_NONE || press.window == window) ? &press : nullptr;
        }
    }
    for (Press& press : presses_) {
        if (free(press) && press.window == XCB_NONE) {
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
    if (keyboard_ == Keyboard::free && takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME)) {
        // The keyboard came back at the limit: taken again before the window
        // can have the focus, so that nothing typed from now on reaches it
        // before what was held.
        keyboard_ = Keyboard::held;
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
    }
    // A window the window manager leaves alone has the focus before its
    // program goes on: a loss of focus it has not read yet (the keys went
    // back at the limit) does not close it then.
    if (readyForKeys(window)) {
        focus();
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
    if (type == XCB_GE_GENERIC) {
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (inputOpcode_ != 0 && generic.extension == inputOpcode_
            && generic.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            rawRelease(static_cast<xcb_keycode_t>(
                reinterpret_cast<const xcb_input_raw_key_release_event_t&>(event).detail));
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
            const bool held = !repeat && holds(grab->shortcut) && !dragging() && hold(key.time);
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
    if (closingKeysOwn(key, repeat)) {
        return;
    }
    if (Press* newest = newestWaiting()) {
        keep(*newest, key);
    } else {
        strays_.push_back(key);
    }
}

bool X11KeyListener::swallows(const xcb_key_press_event_t& key, uint32_t sequence) const
{
    if (swallowed_ != 0) {
        return key.detail == swallowed_;
    }
    // Sequence numbers wrap around.
    return key.detail == wasSwallowed_ && static_cast<int32_t>(sequence - swallowEnded_) < 0;
}

bool X11KeyListener::closingKeysOwn(const xcb_key_press_event_t& key, bool repeat)
{
    if (closingKey_ == 0 || key.detail != closingKey_) {
        return false;
    }
    // Its release and its repeats (a release and a press at one instant, or
    // presses while it is down) belong with its press, which went to the
    // window.
    if ((key.response_type & ~0x80) == XCB_KEY_RELEASE) {
        closingKeyDown_ = false;
        return true;
    }
    if (repeat) {
        closingKeyDown_ = true;
        return true;
    }
    // Pressed anew: a key like any other.
    closingKey_ = 0;
    closingKeyDown_ = false;
    selectRawReleases();
    return false;
}

void X11KeyListener::rawRelease(xcb_keycode_t keycode)
{
    if (keycode == closingKey_) {
        closingKeyDown_ = false;
    }
    if (keycode == swallowed_) {
        stopSwallowing();
        // Its release went elsewhere: a press from now on is a new one.
        keys_.erase(keycode);
    }
}

void X11KeyListener::holdAfterClosingKey(const xcb_key_press_event_t& key)
{
    const xcb_window_t window = key.event;
    // Told of its release from now on, wherever that goes.
    closingKey_ = key.detail;
    closingKeyDown_ = true;
    selectRawReleases();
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
        press.handledAt = std::chrono::steady_clock::now();
        presses_.push_back(std::move(press));
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
        waiting_ = true;
    }
    allowKeyboard(key.time);
    sendTo(window, key);
    xcb_flush(connection_);
}

void X11KeyListener::keep(Press& press, const xcb_key_press_event_t& key)
{
    if (press.keys.size() < kMostHeld) {
        press.keys.push_back(key);
    }
}

std::vector<xcb_key_press_event_t>::const_iterator X11KeyListener::firstClosingKey(
    const std::vector<xcb_key_press_event_t>& keys) const
{
    return std::find_if(keys.begin(), keys.end(), [this](const xcb_key_press_event_t& key) {
        return (key.response_type & ~0x80) == XCB_KEY_PRESS && isClosingKey(key.detail);
    });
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

bool X11KeyListener::hold(xcb_timestamp_t time)
{
    // With the press's time: the passive grab the press set off becomes this
    // active one, so not one key slips past between the two.
    if (keyboard_ == Keyboard::free) {
        if (!takeFrozenKeyboard(time)) {
            return false;
        }
        keyboard_ = Keyboard::held;
    }
    Press press;
    press.time = time;
    press.typedIn = focus();
    press.origin = press.typedIn;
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

void X11KeyListener::allowKeyboard(xcb_timestamp_t time)
{
    // A press that froze the keyboard through a passive grab lets it go on;
    // otherwise this does nothing.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, time);
    xcb_flush(connection_);
}

void X11KeyListener::settle()
{
    const auto now = std::chrono::steady_clock::now();
    // At the limit everything that goes back goes in one piece, in the order
    // typed, with no other program's typing in between.
    const bool atLimit = keyboard_ != Keyboard::free && now >= keyboardBack_;
    if (atLimit) {
        grabServer();
    }
    // In the order typed: a press's keys wait for those of the presses before it.
    std::size_t moved = 0;
    while (moved < presses_.size() && advance(moved, now)) {
        ++moved;
    }
    if (atLimit) {
        // What was typed after a key that may close the window a press's
        // keys wait for is for the program in front: it goes there now, and
        // the keys up to that key wait on for the window.
        for (std::size_t i = moved; i < presses_.size(); ++i) {
            if (presses_[i].stage == Press::Stage::held && !presses_[i].noWindow) {
                giveBackAfterClosingKey(i);
            }
        }
    }
    windowsChanged_ = false;
    std::erase_if(presses_, [](const Press& press) { return press.stage == Press::Stage::done && press.handled; });
    if (keyboard_ != Keyboard::free && (!waiting() || now >= keyboardBack_)) {
        // Read up to here first: a key on its way to us would be lost.
        freeze();
        if (waiting() && std::chrono::steady_clock::now() < keyboardBack_) {
            // A press read just now holds it anew.
            thaw();
        } else {
            letGo();
        }
    } else if (keyboard_ == Keyboard::frozen) {
        thaw();
    }
    passOnStrays();
    if (atLimit) {
        ungrabServer();
    }
    waiting_ = waiting();
}

bool X11KeyListener::advance(std::size_t index, std::chrono::steady_clock::time_point now)
{
    using Stage = Press::Stage;
    while (true) {
        Press& press = presses_[index];
        // The keyboard is still ours, and comes back now.
        const bool atLimit = keyboard_ != Keyboard::free && std::chrono::steady_clock::now() >= keyboardBack_;
        switch (press.stage) {
        case Stage::done:
            return true;
        case Stage::goingBack:
            giveBack(index);
            continue;
        case Stage::answering:
            // No answer in time: what was typed after the key goes back with
            // the focus, and the keyboard with them.
            if (press.noWindow || atLimit) {
                press.stage = Stage::goingBack;
                continue;
            }
            if (press.keptOpen) {
                press.keptOpen = false;
                press.stage = Stage::held;
                continue;
            }
            return false;
        case Stage::held: {
            const bool noneAsked = press.window == XCB_NONE;
            // Handled, and no window asked for them since: nobody will by
            // the time the keyboard comes back.
            const bool nobodyWill = noneAsked && press.handled
                && (atLimit || keyboard_ == Keyboard::free || now >= press.handledAt + timeout());
            if (press.noWindow || nobodyWill) {
                press.stage = Stage::goingBack;
                continue;
            }
            const bool closes = firstClosingKey(press.keys) != press.keys.end();
            if (noneAsked && atLimit && !closes && origins_.contains(press.typedIn) && focus() == press.typedIn
                && isViewable(press.typedIn)) {
                // Typed into a window of ours that still has the focus, which
                // is where what is typed next goes: these go there first.
                press.window = press.typedIn;
                watch(press.window, true);
                windowsChanged_ = true;
            }
            if (press.window != XCB_NONE && windowsChanged_ && handOver(index)) {
                continue;
            }
            return false;
        }
        }
    }
}

std::optional<std::chrono::steady_clock::time_point> X11KeyListener::nextDue() const
{
    std::optional<std::chrono::steady_clock::time_point> due;
    if (keyboard_ != Keyboard::free) {
        due = keyboardBack_;
    }
    for (const Press& press : presses_) {
        if (press.stage == Press::Stage::done) {
            continue;
        }
        if (press.stage == Press::Stage::held && press.window == XCB_NONE && press.handled) {
            const auto back = press.handledAt + timeout();
            due = due ? std::min(*due, back) : back;
        }
        break;
    }
    return due;
}

bool X11KeyListener::handOver(std::size_t index)
{
    const xcb_window_t window = presses_[index].window;
    const Keyboard before = keyboard_;
    // Frozen, the keyboard keeps what is typed from here on in the server;
    // every key typed before has been read.
    freeze();
    if (!readyForKeys(window)) {
        if (before == Keyboard::free) {
            letGo();
        } else {
            thaw();
        }
        return false;
    }
    Press& press = presses_[index];
    std::vector<xcb_key_press_event_t> keys = std::exchange(press.keys, {});
    std::size_t sent = 0;
    bool closing = false;
    while (sent < keys.size() && !closing) {
        const xcb_key_press_event_t& key = keys[sent++];
        sendTo(window, key);
        closing = (key.response_type & ~0x80) == XCB_KEY_PRESS && isClosingKey(key.detail);
    }
    if (closing) {
        // What follows waits for the window's answer to this key, all but
        // the key's own repeats and release.
        for (const xcb_key_press_event_t& key : followClosingKey(keys[sent - 1], keys.begin() + sent, keys.end())) {
            keep(press, key);
        }
        press.stage = Press::Stage::answering;
        keyboardBack_ = std::chrono::steady_clock::now() + timeout();
    } else {
        press.stage = Press::Stage::done;
    }
    if (std::none_of(presses_.begin(), presses_.end(), [&](const Press& other) {
            return other.stage != Press::Stage::done && other.window == window;
        })) {
        watch(window, false);
    }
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
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    return true;
}

void X11KeyListener::giveBack(std::size_t index)
{
    // With the server to ourselves, no other program's typing comes between
    // what was read last and what is typed again, nor moves the focus.
    grabServer();
    const xcb_window_t focused = readAll();
    Press& press = presses_[index];
    std::vector<xcb_key_press_event_t> keys = std::exchange(press.keys, {});
    press.stage = Press::Stage::done;
    const xcb_window_t window = press.window;
    const xcb_window_t origin = press.origin;
    if (window != XCB_NONE && std::none_of(presses_.begin(), presses_.end(), [&](const Press& other) {
            return other.stage != Press::Stage::done && other.window == window;
        })) {
        watch(window, false);
    }
    sendBack(keys, window, origin, focused);
    ungrabServer();
}

void X11KeyListener::giveBackAfterClosingKey(std::size_t index)
{
    const auto followed = [this](const std::vector<xcb_key_press_event_t>& keys) {
        const auto closer = firstClosingKey(keys);
        return closer != keys.end() && std::next(closer) != keys.end();
    };
    if (presses_[index].keys.empty()) {
        return;
    }
    loadClosingKeys();
    if (!followed(presses_[index].keys)) {
        return;
    }
    grabServer();
    const xcb_window_t focused = readAll();
    Press& press = presses_[index];
    const auto closer = firstClosingKey(press.keys);
    const std::vector<xcb_key_press_event_t> back = followClosingKey(*closer, std::next(closer), press.keys.cend());
    press.keys.erase(std::next(closer), press.keys.end());
    // Typed into a window of ours that still has the focus, they were meant
    // for where its keys came from, and the focus goes back there with them.
    const xcb_window_t ours = origins_.contains(press.typedIn) ? press.typedIn : XCB_NONE;
    sendBack(back, ours, press.origin, focused);
    ungrabServer();
}

xcb_window_t X11KeyListener::readAll()
{
    // Every key typed until now is read; what is typed from now on waits.
    if (keyboard_ != Keyboard::free) {
        freeze();
    }
    const xcb_window_t focused = focus();
    readEvents();
    return focused;
}

std::vector<xcb_key_press_event_t> X11KeyListener::followClosingKey(const xcb_key_press_event_t& closer,
    std::vector<xcb_key_press_event_t>::const_iterator from, std::vector<xcb_key_press_event_t>::const_iterator to)
{
    // Told of its release from now on, wherever that goes; its repeats and
    // release belong with its press.
    closingKey_ = closer.detail;
    closingKeyDown_ = true;
    selectRawReleases();
    KeyTimes times;
    recordKey(times, true, closer.time);
    std::vector<xcb_key_press_event_t> others;
    for (auto key = from; key != to; ++key) {
        const bool repeat = key->detail == closer.detail
            && recordKey(times, (key->response_type & ~0x80) == XCB_KEY_PRESS, key->time);
        if (!closingKeysOwn(*key, repeat)) {
            others.push_back(*key);
        }
    }
    return others;
}

void X11KeyListener::sendBack(
    const std::vector<xcb_key_press_event_t>& keys, xcb_window_t window, xcb_window_t origin, xcb_window_t focused)
{
    const bool othersWait = waiting();
    // The keyboard comes back now: the focus stays where the keys went.
    const bool atLimit = keyboard_ != Keyboard::free && std::chrono::steady_clock::now() >= keyboardBack_;
    const bool valid = origin != XCB_NONE && origin != XCB_INPUT_FOCUS_POINTER_ROOT;
    // The window that asked for them would hand the focus back only once it
    // has faded out, or once its program answers: it goes back now, before
    // the keys.
    const bool moveFocus = valid && window != XCB_NONE && focused == window && isViewable(origin);
    if (moveFocus) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, origin, XCB_CURRENT_TIME);
    }
    if (fakeInput_ && (moveFocus || focused == origin)) {
        // Typed from the keyboard only while it is free: held, we would take
        // them again ourselves. A later press's keys are held again behind them.
        const bool wasHeld = keyboard_ != Keyboard::free;
        if (wasHeld) {
            letGo();
        }
        typeAgain(keys);
        if (wasHeld && othersWait && takeKeyboard(XCB_GRAB_MODE_ASYNC, XCB_CURRENT_TIME)) {
            keyboard_ = Keyboard::held;
        }
    } else if (valid) {
        // Another window has the focus: to the window they were typed in,
        // as sent events, rather than into another program.
        for (const xcb_key_press_event_t& key : keys) {
            sendTo(origin, key, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
        }
    }
    if (moveFocus && othersWait && !atLimit) {
        // A later press waits, for this window again as like as not; at the
        // limit what is typed next is for the window the keys went back to.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, focused, XCB_CURRENT_TIME);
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

void X11KeyListener::typeAgain(const std::vector<xcb_key_press_event_t>& keys)
{
    if (keys.empty() || !fakeInput_) {
        return;
    }
    auto mapping = xcbOwned(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    auto keymap = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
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
    auto stillDown = xcbOwned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    std::erase_if(letGoOf, [&](xcb_keycode_t code) { return !stillDown || isDown(*stillDown, code); });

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

X11KeyListener::Press* X11KeyListener::newestWaiting()
{
    for (auto it = presses_.rbegin(); it != presses_.rend(); ++it) {
        if (it->stage != Press::Stage::done) {
            return &*it;
        }
    }
    return nullptr;
}

xcb_window_t X11KeyListener::focus()
{
    auto reply = xcbOwned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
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

void X11KeyListener::selectRawReleases()
{
    const bool wanted = closingKey_ != 0 || swallowed_ != 0;
    if (inputOpcode_ == 0 || wanted == rawReleases_) {
        return;
    }
    selectRawInput(connection_, root_, wanted ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE : 0);
    rawReleases_ = wanted;
}

void X11KeyListener::swallowClosingKey()
{
    const xcb_keycode_t keycode = std::exchange(closingKey_, 0);
    const bool down = std::exchange(closingKeyDown_, false);
    if (keycode != 0 && down && swallowed_ == 0 && rawReleases_) {
        // Down as the server has it, with every key before read.
        if (isDownNow(keycode)) {
            // Its repeats come here from now on, through a grab of that key
            // alone, until its raw release.
            grabWithAnyModifiers(keycode);
            swallowed_ = keycode;
        }
    }
    selectRawReleases();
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
    wasSwallowed_ = std::exchange(swallowed_, 0);
    selectRawReleases();
    xcb_flush(connection_);
}

} // namespace brindo

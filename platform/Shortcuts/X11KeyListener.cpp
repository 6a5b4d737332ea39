#include "platform/Shortcuts/X11KeyListener.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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
    xcb_connection_t* connection, xcb_window_t root, std::function<void(const Shortcut&)> onPress)
    : connection_(connection)
    , root_(root)
    , onPress_(std::move(onPress))
    , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    running_ = wake_ >= 0 && root_ != XCB_NONE && xcb_connection_has_error(connection_) == 0;
    if (running_) {
        useKeyboardExtension(connection_);
        thread_ = std::thread([this] { run(); });
    }
}

X11KeyListener::~X11KeyListener()
{
    post([this] {
        held_.clear();
        if (holding_) {
            letGo();
        }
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

void X11KeyListener::handTo(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    post([this, id] { handOver(id); });
}

void X11KeyListener::release()
{
    post([this] {
        held_.clear();
        if (holding_) {
            letGo();
        }
    });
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
        int timeout = -1;
        if (holding_) {
            const auto left = deadline_ - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                // Nobody took the keys: the keyboard goes back, without them.
                held_.clear();
                letGo();
                continue;
            }
            timeout = static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(left).count()));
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

void X11KeyListener::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return;
    }
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const bool press = type == XCB_KEY_PRESS;
    const bool repeat = recordKey(keys_[key.detail], press, key.time);
    if (press) {
        if (const Grab* grab = matching(key)) {
            // A shortcut's own keys never reach a window, and a held one fires once.
            if (!repeat && holds(grab->shortcut)) {
                hold(key.time);
            }
            thaw(key.time);
            if (!repeat) {
                report(grab->shortcut);
            }
            return;
        }
    }
    if (holding_ && held_.size() < kMostHeld) {
        held_.push_back(key);
    }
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

void X11KeyListener::report(const Shortcut& shortcut)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(app, [onPress = onPress_, shortcut] { onPress(shortcut); }, Qt::QueuedConnection);
}

void X11KeyListener::hold(xcb_timestamp_t time)
{
    deadline_ = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kTimeoutSeconds));
    if (holding_) {
        return;
    }
    // With the press's time: the passive grab the press set off becomes this
    // active one, so not one key slips past between the two.
    auto reply = owned(xcb_grab_keyboard_reply(connection_,
        xcb_grab_keyboard(connection_, 0, root_, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    holding_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void X11KeyListener::thaw(xcb_timestamp_t time)
{
    // A press that froze the keyboard and was not taken as a hold (a
    // repeat, a hold refused) lets it go on; otherwise this does nothing.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, time);
    xcb_flush(connection_);
}

void X11KeyListener::handOver(xcb_window_t window)
{
    if (!holding_) {
        return;
    }
    // Frozen, the keyboard keeps what is typed from here on in the server;
    // the reply comes behind every key typed before.
    std::free(xcb_grab_keyboard_reply(connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
        nullptr));
    readEvents();
    for (xcb_key_press_event_t key : held_) {
        key.event = window;
        key.child = XCB_NONE;
        // To the window's own client: the toolkit reads each key with the
        // modifiers it was typed with.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
    }
    held_.clear();
    // Behind the held keys, the ones that waited in the server go to the
    // window with the focus.
    letGo();
}

void X11KeyListener::letGo()
{
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    holding_ = false;
    // The releases of keys down now go to the window with the focus, never
    // here: what was seen of them is forgotten, so that the next press of a
    // shortcut does not pass for the last one repeating. A key still held
    // repeats as a release and a press at one instant, which is told anew.
    keys_.clear();
}

} // namespace brindo

/*
 * Keeps a last-seen time for each input kind from XInput2 raw events on the root window, starting
 * from the screen saver's idle time. The constructor subscribes handle to the shared connection
 * only when raw input exists. handle maps each event to a kind and stamps it with the monotonic
 * clock. After motion or a press is heard, those events are deselected for kMuteSeconds and then
 * reselected by a queued work item. Each query first dispatches pending events.
 */
#include "platform/Idle/X11IdleTime.h"

#include <xcb/screensaver.h>
#include <xcb/xinput.h>

#include <limits>

namespace brindo {

namespace {

// Clears the high bit of response_type, which X sets on events sent by another client, leaving the
// event code.
constexpr quint8 kTypeMask = 0x7f;
constexpr quint32 kLeftButton = 1;
constexpr quint32 kRightButton = 3;
// Buttons 4 to 7 are the wheel's four directions.
constexpr quint32 kFirstScrollButton = 4;
constexpr quint32 kLastScrollButton = 7;

// Every kind, so the constructor seeds them all; a missing kind would be default-inserted as 0 by
// lastSeen_[kind] and read as idle since clock zero.
constexpr InputKind kAllKinds[] = {InputKind::keyDown, InputKind::pointerMoved, InputKind::scrollWheel,
    InputKind::leftMouseDown, InputKind::leftMouseDragged, InputKind::rightMouseDown, InputKind::otherMouseDown};

// Button 1 is left and 3 is right, 4 to 7 are the wheel, and any other number (2, 8, ...) is an
// other button.
InputKind kindOfButton(quint32 button)
{
    if (button == kLeftButton) {
        return InputKind::leftMouseDown;
    }
    if (button == kRightButton) {
        return InputKind::rightMouseDown;
    }
    if (button >= kFirstScrollButton && button <= kLastScrollButton) {
        return InputKind::scrollWheel;
    }
    return InputKind::otherMouseDown;
}

} // namespace

X11IdleTime::X11IdleTime(std::shared_ptr<X11Connection> connection, const Clock& clock, MainQueue& queue)
    : connection_(std::move(connection))
    , clock_(clock)
    , queue_(queue)
{
    xcb_connection_t* c = connection_->raw();
    // Back-dates every kind to the last input the screen saver knows: at clock 1000 with 30 s
    // idle, each kind starts at 970, so an immediate query reads 30.
    const double seed = clock_.monotonicSeconds() - screenSaverIdle();
    for (InputKind kind : kAllKinds) {
        lastSeen_[kind] = seed;
    }
    opcode_ = rawInputOpcode(c, 0);
    // Records the starting pointer position, so the first pointer-motion query has a position to
    // compare with.
    comparePointer();
    // Without raw events no handler is added and nothing is selected; queries then read the screen
    // saver instead.
    if (opcode_ != 0) {
        subscription_ = connection_->addHandler([this](const xcb_generic_event_t& event) { handle(event); });
        select(true);
    }
    connection_->dispatchQueuedSoon();
}

X11IdleTime::~X11IdleTime()
{
    // Cancels a pending unmute, whose lambda captures this and would otherwise run after it is
    // gone.
    if (unmute_) {
        unmute_->cancel();
    }
}

void X11IdleTime::select(bool withPointer)
{
    // Key presses and button releases stay selected even while muted, so keys are always heard and
    // leftHeld_ is cleared when the button comes up.
    uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    if (withPointer) {
        bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    }
    selectRawInput(connection_->raw(), connection_->root(), bits);
}

void X11IdleTime::handle(const xcb_generic_event_t& event)
{
    if ((event.response_type & kTypeMask) != XCB_GE_GENERIC) {
        return;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != opcode_) {
        return;
    }
    // detail is read only in the two button cases below.
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    switch (generic.event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
        heard(InputKind::keyDown);
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        if (raw.detail == kLeftButton) {
            leftHeld_ = true;
        }
        heard(kindOfButton(raw.detail));
        mutePointer();
        break;
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        if (raw.detail == kLeftButton) {
            leftHeld_ = false;
        }
        break;
    case XCB_INPUT_RAW_MOTION:
        // Motion while the left button is held counts as a drag, not a plain move.
        heard(leftHeld_ ? InputKind::leftMouseDragged : InputKind::pointerMoved);
        mutePointer();
        break;
    default:
        break;
    }
}

void X11IdleTime::heard(InputKind kind)
{
    lastSeen_[kind] = clock_.monotonicSeconds();
}

void X11IdleTime::mutePointer()
{
    if (pointerMuted_) {
        return;
    }
    pointerMuted_ = true;
    select(false);
    // When the mute ends, reselects the full mask only if the connection still works; if a press
    // comes while muted, nothing new is scheduled.
    unmute_ = queue_.after(kMuteSeconds, [this] {
        pointerMuted_ = false;
        if (connection_->isUsable()) {
            select(true);
        }
    });
}

double X11IdleTime::screenSaverIdle() const
{
    xcb_connection_t* c = connection_->raw();
    auto info = xcbOwned(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_->root()), nullptr));
    // Without the extension nothing is known of earlier input: count it as now,
    // which errs towards "busy".
    return info ? info->ms_since_user_input / 1000.0 : 0.0;
}

void X11IdleTime::comparePointer()
{
    xcb_connection_t* c = connection_->raw();
    auto reply = xcbOwned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    connection_->dispatchQueuedSoon();
    if (!reply) {
        return;
    }
    const std::pair<int, int> position{reply->root_x, reply->root_y};
    // The first sample only records a position. A later, different position counts as pointer
    // motion, which catches moves that send no raw event.
    if (lastPosition_ && *lastPosition_ != position) {
        heard(InputKind::pointerMoved);
    }
    lastPosition_ = position;
}

double X11IdleTime::secondsSinceLast(InputKind kind)
{
    // An unusable connection reads as idle for ever.
    if (!connection_->isUsable()) {
        return std::numeric_limits<double>::infinity();
    }
    // Hand out what arrived since the last turn so the answer is current.
    connection_->dispatchNow();
    if (kind == InputKind::pointerMoved) {
        comparePointer();
    }
    // Without raw events lastSeen_ never changes from its seed, so the live screen saver idle time
    // is returned for every kind.
    if (opcode_ == 0) {
        return screenSaverIdle();
    }
    // Clamped so the result is never negative.
    return std::max(0.0, clock_.monotonicSeconds() - lastSeen_[kind]);
}

} // namespace brindo

#pragma once

#include "platform/Idle/IdleTime.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/X11/X11Connection.h"

#include <map>
#include <memory>

namespace brindo {

// Idle time by kind from XInput2 raw events selected on the root over the
// watchers' own connection: raw events reach every client that asks, so no
// one else's input is taken. The times start from the screen saver's idle
// time. Synthetic absolute pointer moves send no raw motion, so a query for
// pointer motion also compares the pointer's position with the last one seen.
// While the pointer moves or buttons are pressed, those events are muted for
// a second after each one heard, which is all the precision the callers need.
class X11IdleTime final : public IdleTime {
public:
    // Raw motion and button presses are muted this long after each one heard.
    static constexpr double kMuteSeconds = 1.0;

    X11IdleTime(std::shared_ptr<X11Connection> connection, const Clock& clock, MainQueue& queue);
    ~X11IdleTime() override;

    double secondsSinceLast(InputKind kind) override;

    // False when the server lacks XInput 2: then every kind reads as the
    // screen saver's idle time.
    bool hasRawEvents() const { return opcode_ != 0; }

private:
    void select(bool withPointer);
    void handle(const xcb_generic_event_t& event);
    void heard(InputKind kind);
    void mutePointer();
    double screenSaverIdle() const;
    void comparePointer();

    std::shared_ptr<X11Connection> connection_;
    const Clock& clock_;
    MainQueue& queue_;
    Subscription subscription_;
    quint8 opcode_ = 0;
    std::map<InputKind, double> lastSeen_;
    bool leftHeld_ = false;
    bool pointerMuted_ = false;
    WorkItemHandle unmute_;
    std::optional<std::pair<int, int>> lastPosition_;
};

} // namespace brindo

#pragma once

#include "platform/Observation/Observation.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brindo {

// The machine going to sleep and waking, and the session or the user asking
// us to quit.
// Handlers run on the main thread, in the order they subscribed, for as long
// as their subscription is kept. A quit request is heard from the start;
// sleep and wake only once watchSleep() has been called, so that asking the
// system for them holds up nothing before it.
class PowerEvents {
public:
    enum class Event {
        // About to suspend: what must survive the sleep is saved now.
        willSleep,
        // Back from suspend.
        didWake,
        // SIGTERM or SIGHUP (logout, shutdown, kill), or requestQuit(): the
        // owner saves and quits.
        quitRequested,
    };

    virtual ~PowerEvents() = default;

    Subscription subscribe(Event event, std::function<void()> handler);
    // The user asked to quit: heard as SIGTERM is, so every way out is the
    // same and saves the same.
    void requestQuit() { send(Event::quitRequested); }
    // Starts hearing sleep and wake; subscriptions may come before or after.
    // Calling it again does nothing.
    virtual void watchSleep() {}

protected:
    void send(Event event);

private:
    using Handler = std::function<void()>;
    std::array<std::vector<std::weak_ptr<Handler>>, 3> handlers_;
};

// For tests: events arrive when the test sends them.
class FakePowerEvents final : public PowerEvents {
public:
    using PowerEvents::send;
    void watchSleep() override { watchingSleep = true; }
    // Whether watchSleep() was called.
    bool watchingSleep = false;
};

} // namespace brindo

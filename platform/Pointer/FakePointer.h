#pragma once

#include "platform/Pointer/LocalMonitors.h"
#include "platform/Pointer/Pointer.h"

namespace brindo {

// A pointer for tests: it is where the test puts it, and events reach the
// monitors when the test sends them.
class FakePointer final : public Pointer {
public:
    explicit FakePointer(Point location = {}) : location_(location) {}

    Point location() const override { return location_; }
    Subscription addLocalMonitor(std::vector<QEvent::Type> types, EventHandler handler) override
    {
        return monitors_.add(std::move(types), std::move(handler));
    }

    void setLocation(Point location) { location_ = location; }
    // Shows `event` to the monitors as if it reached one of our windows;
    // returns whether one swallowed it.
    bool send(QEvent& event) { return monitors_.deliver(event); }
    int monitorCount() const { return monitors_.count(); }

private:
    Point location_;
    LocalMonitors monitors_;
};

} // namespace brindo

#pragma once

#include "platform/Observation/Observation.h"
#include "platform/Pointer/Pointer.h"

#include <memory>
#include <vector>

namespace brindo {

// The installed local monitors of a pointer, in the order they were added.
class LocalMonitors {
public:
    Subscription add(std::vector<QEvent::Type> types, Pointer::EventHandler handler);
    // Runs the monitors that want this event's type until one swallows it;
    // returns whether one did.
    bool deliver(QEvent& event);
    int count() const;
    bool isEmpty() const { return count() == 0; }

private:
    struct Monitor {
        std::vector<QEvent::Type> types;
        Pointer::EventHandler handler;
    };
    std::vector<std::weak_ptr<Monitor>> monitors_;
};

} // namespace brindo

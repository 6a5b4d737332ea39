#pragma once

#include "platform/Geometry/Geometry.h"
#include "platform/Observation/Observation.h"

#include <QEvent>

#include <functional>
#include <vector>

namespace brindo {

// The mouse pointer: where it is, and a look at our own input events before
// any of our windows handles them.
class Pointer {
public:
    // Returns true to swallow the event: no window of ours sees it then.
    using EventHandler = std::function<bool(QEvent& event)>;

    virtual ~Pointer() = default;

    // The pointer's position in y-up screen space.
    virtual Point location() const = 0;

    // Shows `handler` every input event of the given types that reaches one of
    // our windows, once per event, before the window handles it. The monitor
    // stays installed while the subscription lives.
    virtual Subscription addLocalMonitor(std::vector<QEvent::Type> types, EventHandler handler) = 0;
};

} // namespace brindo

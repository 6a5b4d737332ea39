#pragma once

#include "platform/Alerts/Alert.h"

#include <functional>

namespace brindo {

// Shows alerts.
class Alerts {
public:
    virtual ~Alerts() = default;

    // For what the user is waiting on: shows `alert` modally over whatever is
    // in front, with the keyboard, and returns the index of the pressed button
    // in `alert.buttons`; -1 when it was closed without a button.
    virtual int run(const Alert& alert) = 0;

    // For what comes unasked, while the user may be typing elsewhere: shows
    // `alert` and returns at once. It neither takes the keyboard nor blocks
    // anything: it does not become the active window and no key acts on it;
    // only a click answers. `answered` runs once, later, with the index of the
    // clicked button, or -1 when it was closed without one; never if the alert
    // is still up when the Alerts goes.
    virtual void showWithoutFocus(const Alert& alert, std::function<void(int answer)> answered) = 0;
};

} // namespace brindo

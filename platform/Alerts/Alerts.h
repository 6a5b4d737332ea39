#pragma once

#include "platform/Alerts/Alert.h"

namespace brindo {

// Shows alerts. run() returns when the user has answered.
class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows `alert` modally and returns the index of the pressed button in
    // `alert.buttons`; -1 when it was closed without a button.
    virtual int run(const Alert& alert) = 0;
};

} // namespace brindo

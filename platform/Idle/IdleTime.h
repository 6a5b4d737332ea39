#pragma once

#include "platform/Idle/InputKind.h"

#include <initializer_list>

namespace brindo {

// How long ago the user last gave input of a kind, from every device of the
// session (not only our windows).
class IdleTime {
public:
    virtual ~IdleTime() = default;

    // Seconds since the last input of `kind`; infinity when none can be known.
    virtual double secondsSinceLast(InputKind kind) = 0;

    // The smallest idle time of `kinds`; infinity for an empty list.
    double secondsSinceAny(std::initializer_list<InputKind> kinds);
};

} // namespace brindo

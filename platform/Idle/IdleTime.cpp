/*
 * Returns the minimum over the listed kinds, so the most recent input of any of them decides the
 * result.
 */
#include "platform/Idle/IdleTime.h"

#include <algorithm>
#include <limits>

namespace brindo {

double IdleTime::secondsSinceAny(std::initializer_list<InputKind> kinds)
{
    double least = std::numeric_limits<double>::infinity();
    for (InputKind kind : kinds) {
        least = std::min(least, secondsSinceLast(kind));
    }
    return least;
}

} // namespace brindo

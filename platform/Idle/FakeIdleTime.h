#pragma once

#include "platform/Idle/IdleTime.h"

#include <limits>
#include <map>

namespace brindo {

// Idle times for tests: what the test sets, infinity for the rest.
class FakeIdleTime final : public IdleTime {
public:
    double secondsSinceLast(InputKind kind) override
    {
        ++queries;
        const auto found = seconds.find(kind);
        return found == seconds.end() ? std::numeric_limits<double>::infinity() : found->second;
    }

    std::map<InputKind, double> seconds;
    int queries = 0;
};

} // namespace brindo

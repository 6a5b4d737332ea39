#pragma once

#include "core/TourLine.h"

#include <optional>

namespace brindo {

// What an event does in a step: whether it completes the step, and the line
// (and a second line after it) that the character says in reply.
struct TourReaction {
    // The reaction that does nothing.
    static const TourReaction none;

    bool completesStep = false;
    std::optional<TourLine> line;
    std::optional<TourLine> followUp;

    bool operator==(const TourReaction&) const = default;
};

inline const TourReaction TourReaction::none{};

} // namespace brindo

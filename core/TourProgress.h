#pragma once

#include "core/TourStep.h"

#include <functional>

namespace brindo {

// Where a running tour is: the step shown and the furthest step reached.
struct TourProgress {
    // Answers true for a step that should be passed over.
    using SkipPredicate = std::function<bool(TourStep)>;

    TourStep current = TourStep::welcome;
    TourStep furthest = TourStep::welcome;

    // True while the user has gone back to an earlier step.
    bool isRevisiting() const;

    // Moves to the next step that is not passed over (done never is) and
    // raises `furthest` to it; false, changing nothing, at the last step.
    bool advance(const SkipPredicate& skip);
    // Moves back to the nearest earlier step that is not passed over, or to
    // the first step; `furthest` stays.
    void goBack(const SkipPredicate& skip);
    // Returns to the furthest step reached.
    void goForward();

    bool operator==(const TourProgress&) const = default;
};

} // namespace brindo

#include "core/TourProgress.h"

namespace brindo {

bool TourProgress::isRevisiting() const
{
    return toRawValue(current) < toRawValue(furthest);
}

bool TourProgress::advance(const SkipPredicate& skip)
{
    const auto after = next(current);
    if (!after) {
        return false;
    }
    TourStep candidate = *after;
    // The closing step is never passed over, so the walk always ends there.
    while (candidate != TourStep::done && skip(candidate)) {
        candidate = *next(candidate);
    }
    current = candidate;
    if (toRawValue(furthest) < toRawValue(candidate)) {
        furthest = candidate;
    }
    return true;
}

void TourProgress::goBack(const SkipPredicate& skip)
{
    auto candidate = previous(current);
    if (!candidate) {
        return;
    }
    while (skip(*candidate)) {
        const auto earlier = previous(*candidate);
        if (!earlier) {
            break; // the first step is the answer whatever the predicate says
        }
        candidate = earlier;
    }
    current = *candidate;
}

void TourProgress::goForward()
{
    current = furthest;
}

} // namespace brindo

#pragma once

namespace brindo {

// What asking to skip the current task did.
enum class SkipOutcome {
    skipped,         // the current task swapped places with the next open one
    noSkipsLeft,     // the day's skips are used up; nothing changed
    nothingToSkipTo, // no current task, or no open task after it; nothing changed
};

} // namespace brindo

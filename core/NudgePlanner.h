#pragma once

#include "core/Model/DayClock.h"
#include "core/Model/DayState.h"
#include "core/Nudge.h"

#include <QList>

#include <optional>

namespace brindo {

// Which nudges a day still owes and when each falls due, from the day alone.
// Pure: past and future nudges alike, no clock read, nothing kept.
struct NudgePlanner {
    // The current task's time-up nudge and the open tasks' reminders that were
    // not shown yet, earliest first (ties keep the time-up first, then list order).
    static QList<Nudge> pending(const DayState& in, const DayClock& clock);

    // Whether the reminder written in a typed title has already come on the
    // given day (at or before `now`); nothing without a time.
    static std::optional<bool> scheduleHasPassed(const QString& in, const QString& day, const DayClock& clock,
                                                 const QDateTime& now);

    NudgePlanner() = delete;
};

} // namespace brindo

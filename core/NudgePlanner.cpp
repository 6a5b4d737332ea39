#include "core/NudgePlanner.h"

#include "core/Model/TitleParser.h"

#include <algorithm>

namespace brindo {

namespace {

Nudge nudgeFor(const TaskItem& task, NudgeKind kind, const QDateTime& dueAt)
{
    return Nudge{
        .taskID = *task.id,
        .kind = kind,
        .dueAt = dueAt,
        .title = task.title,
        .durationMinutes = task.durationMinutes,
        .scheduledMinute = task.scheduledMinute,
    };
}

} // namespace

QList<Nudge> NudgePlanner::pending(const DayState& in, const DayClock& clock)
{
    QList<Nudge> nudges;

    // Only the current task's timer runs, so only it can run out.
    if (const auto current = in.currentTask();
        current && current->id && current->durationMinutes && current->runningSince && !current->timeUpNudged) {
        // What was left when this run began runs out that many seconds into it.
        // A damaged row can make that any number: beyond a few centuries it
        // is "never" (or "long ago"), and a date-time could not hold it.
        constexpr qint64 centuries = 400LL * 366 * 86'400;
        const qint64 secondsToGo = std::clamp(*current->remainingSeconds(*current->runningSince), -centuries, centuries);
        nudges.append(nudgeFor(*current, NudgeKind::timeUp, current->runningSince->addSecs(secondsToGo)));
    }

    for (const TaskItem& task : in.tasks) {
        if (task.isDone() || task.isLeftover() || task.scheduledNudged || !task.id || !task.scheduledMinute)
            continue;
        if (const auto dueAt = clock.date(in.day, *task.scheduledMinute))
            nudges.append(nudgeFor(task, NudgeKind::scheduled, *dueAt));
    }

    std::stable_sort(nudges.begin(), nudges.end(), [](const Nudge& a, const Nudge& b) { return a.dueAt < b.dueAt; });
    return nudges;
}

std::optional<bool> NudgePlanner::scheduleHasPassed(const QString& in, const QString& day, const DayClock& clock,
                                                    const QDateTime& now)
{
    const auto minute = TitleParser::parse(in).scheduledMinute;
    if (!minute)
        return std::nullopt;
    const auto reminder = clock.date(day, *minute);
    if (!reminder)
        return std::nullopt;
    return *reminder <= now;
}

} // namespace brindo

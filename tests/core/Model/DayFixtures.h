#pragma once

#include "core/Model/DayClock.h"
#include "core/Model/DayState.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <initializer_list>

namespace brindo::fixtures {

inline const QString today = QStringLiteral("2024-03-10");

// The day clock of the core tests: UTC, rollover at 04:00.
inline DayClock utcDayClock()
{
    return DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour);
}

// 2024-03-10 at the given UTC time of day (clocks are UTC in the core tests).
inline QDateTime at(int hour, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second, msec), Qt::UTC);
}

inline TaskItem openTask(qint64 id, const QString& title)
{
    return TaskItem{.id = id, .day = today, .title = title, .createdAt = at(9)};
}

inline TaskItem doneTask(qint64 id, const QString& title, std::optional<QDateTime> completedAt)
{
    TaskItem task = openTask(id, title);
    task.status = TaskItem::Status::done;
    task.completedAt = completedAt;
    return task;
}

inline TaskItem leftover(qint64 id, const QString& title, const QString& from = QStringLiteral("2024-03-09"))
{
    TaskItem task = openTask(id, title);
    task.carriedFrom = from;
    return task;
}

inline TaskItem timed(TaskItem task, qint64 minutes, std::optional<QDateTime> runningSince = std::nullopt,
                      qint64 focusSeconds = 0)
{
    task.durationMinutes = minutes;
    task.runningSince = runningSince;
    task.focusSeconds = focusSeconds;
    return task;
}

// A day whose positions already match the list order.
inline DayState dayOf(std::initializer_list<TaskItem> tasks, qint64 skipsUsed = 0)
{
    DayState state{.day = today, .tasks = tasks, .skipsUsed = skipsUsed};
    for (qsizetype index = 0; index < state.tasks.size(); ++index)
        state.tasks[index].position = index;
    return state;
}

inline QStringList titles(const DayState& state)
{
    QStringList found;
    for (const TaskItem& task : state.tasks)
        found << task.title;
    return found;
}

} // namespace brindo::fixtures

/*
 * Provides the day the benchmarks share: fullDay builds 50 tasks on a fixed day key and morning,
 * then normalizes order and reconciles timers at that morning so each run starts from the same
 * state.
 */
#pragma once

#include "core/Model/DayState.h"

#include <QDateTime>

namespace brindo::bench {

constexpr int tasksInAFullDay = 50;

inline const QString fullDayKey = QStringLiteral("2024-03-10");
inline const QDateTime morning(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC);

// Thirty open tasks with timers, fifteen done, five leftovers, timers settled;
// ids 1 to 50.
inline DayState fullDay()
{
    DayState day{.day = fullDayKey};
    for (qint64 id = 1; id <= tasksInAFullDay; ++id) {
        TaskItem task{.id = id, .day = day.day, .title = QStringLiteral("task %1").arg(id), .createdAt = morning};
        task.durationMinutes = 25;
        // Each task gets its own minute, 601 for id 1 up to 650 for id 50.
        task.scheduledMinute = 600 + id;
        if (id > 30 && id <= 45) {
            task.status = TaskItem::Status::done;
            // Completion times differ per task: id 31 is done 31 minutes after the morning.
            task.completedAt = morning.addSecs(id * 60);
        } else if (id > 45) {
            task.carriedFrom = QStringLiteral("2024-03-09");
        }
        day.tasks.append(task);
    }
    day.normalizeOrder();
    day.reconcileTimers(morning, false);
    return day;
}

} // namespace brindo::bench

#pragma once

#include "core/Model/DayState.h"
#include "core/Model/TaskItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace brindo {

// Where the task store keeps days and settings. Every operation completes
// before it returns; a failure throws StorageError, and a write that fails has
// changed nothing. An implementation stores what it is given: it neither
// checks nor reorders a day.
class TaskRepository {
public:
    virtual ~TaskRepository() = default;

    // The day as last saved: tasks in stored order, leftovers included. A day
    // never saved is the key with no tasks and no skips used.
    virtual DayState loadDay(const QString& day) = 0;
    // Open tasks of days before the key that were never carried into another
    // day, by day and then position. Each keeps its own day and id.
    virtual QList<TaskItem> openTasks(const QString& before) = 0;
    // Every task of the days after the key, by day and then position: there
    // are such only when the clock has gone back. Each keeps its own day and id.
    virtual QList<TaskItem> tasksAfter(const QString& day) = 0;
    // The latest day before the key that holds any task.
    virtual std::optional<QString> latestDayWithTasks(const QString& before) = 0;
    // Forgets every task and day row of the days before the key.
    virtual void deleteDays(const QString& before) = 0;
    virtual std::optional<QString> setting(const QString& key) = 0;
    // No value deletes the key.
    virtual void setSetting(const QString& key, const std::optional<QString>& to) = 0;
    // Writes the whole day at once and returns it as stored: positions 0 to
    // n-1 in list order and new tasks with their ids. A task with an id writes
    // that row, moving it from another day if need be, or recreates it under
    // that id; rows of the day missing from the list are deleted.
    virtual DayState saveDay(const DayState& day) = 0;
};

} // namespace brindo

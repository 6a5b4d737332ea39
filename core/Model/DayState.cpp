/*
 * These are read-only queries over a DayState's task list; each one scans the list from the start
 * on every call. The current task is the first entry that isOpenToday, which normalizeOrder keeps
 * ahead of done tasks and leftovers. The counts leave out leftovers. Example: five tasks, of which
 * two are leftovers and one of the rest is done, give a total of 3, done 1 and remaining 2.
 */
#include "core/Model/DayState.h"

#include <algorithm>

namespace brindo {

std::optional<TaskItem> DayState::currentTask() const
{
    if (const auto index = firstOpenIndex())
        return tasks.at(*index);
    return std::nullopt;
}

QList<TaskItem> DayState::leftovers() const
{
    QList<TaskItem> found;
    std::copy_if(tasks.cbegin(), tasks.cend(), std::back_inserter(found),
                 [](const TaskItem& task) { return task.isLeftover(); });
    return found;
}

std::optional<QString> DayState::leftoversFrom() const
{
    std::optional<QString> latest;
    for (const TaskItem& task : tasks) {
        // Day keys sort as text in date order.
        if (task.carriedFrom && (!latest || *task.carriedFrom > *latest))
            latest = task.carriedFrom;
    }
    return latest;
}

qint64 DayState::doneCount() const
{
    return std::count_if(tasks.cbegin(), tasks.cend(),
                         [](const TaskItem& task) { return task.isDone() && !task.isLeftover(); });
}

qint64 DayState::totalCount() const
{
    return std::count_if(tasks.cbegin(), tasks.cend(), [](const TaskItem& task) { return !task.isLeftover(); });
}

qint64 DayState::remainingCount() const
{
    return totalCount() - doneCount();
}

qint64 DayState::skipsLeft() const
{
    // The floor keeps the result at zero should skipsUsed exceed the limit.
    return std::max<qint64>(0, maxSkipsPerDay - skipsUsed);
}

std::optional<qsizetype> DayState::firstOpenIndex() const
{
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(), [](const TaskItem& task) { return task.isOpenToday(); });
    if (found == tasks.cend())
        return std::nullopt;
    return found - tasks.cbegin();
}

} // namespace brindo

#pragma once

#include "app/Overlay/TaskRowHarness.h"
#include "app/Overlay/Model/Colorway.h"
#include "core/Model/DayState.h"

#include <optional>
#include <vector>

namespace brindo::test {

// The day the panel tests look at: a Monday.
inline const QString kPanelDay = QStringLiteral("2026-03-02");

// A task of that day; a done one was finished at nine.
inline TaskItem dayTask(std::optional<qint64> id, const QString& title, TaskItem::Status status = TaskItem::Status::open)
{
    TaskItem item = makeTask(0, title, status);
    item.id = id;
    item.day = kPanelDay;
    if (status == TaskItem::Status::done) {
        item.completedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    }
    return item;
}

// An open task carried over from `from`.
inline TaskItem leftoverTask(std::optional<qint64> id, const QString& title, const QString& from = QStringLiteral("2026-03-01"))
{
    TaskItem item = dayTask(id, title);
    item.carriedFrom = from;
    return item;
}

inline DayState dayOf(const std::vector<TaskItem>& tasks)
{
    DayState state;
    state.day = kPanelDay;
    for (const TaskItem& task : tasks) {
        state.tasks.append(task);
    }
    return state;
}

// The rows' calls plus the panel's own: leftovers and the swatches.
inline PanelActions panelActions(ActionLog& log)
{
    PanelActions actions = log.actions();
    actions.bringIn = [&log](qint64 id) { log.record(QStringLiteral("bringIn(%1)").arg(id)); };
    actions.bringInAll = [&log] { log.record(QStringLiteral("bringInAll")); };
    actions.setLeftoversOpen = [&log](bool open) {
        log.record(QStringLiteral("setLeftoversOpen(%1)").arg(ActionLog::flag(open)));
    };
    actions.setColorway = [&log](Colorway c) { log.record("setColorway(" + toString(c) + ")"); };
    return actions;
}

} // namespace brindo::test

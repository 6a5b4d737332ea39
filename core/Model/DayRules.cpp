// The day rules: every change of a day's list is one of these operations.
#include "core/Model/DayState.h"

#include "core/Model/Saturating.h"
#include "core/Model/TaskRuleError.h"
#include "core/Model/TitleParser.h"
#include "core/Model/Trimming.h"

#include <algorithm>

namespace brindo {

// A title that is empty after trimming throws emptyTitle. Because callers clean before writing,
// add and editTitle then leave the list unchanged.
QString DayState::clean(const QString& title)
{
    QString cleaned = trimmedWhitespaceAndNewlines(title);
    if (cleaned.isEmpty())
        throw TaskRuleError(TaskRuleError::Kind::emptyTitle);
    return cleaned;
}

// This is a linear search by id, and a task without an id never matches. An unknown id throws
// taskNotFound before the caller writes through the index.
qsizetype DayState::indexOf(qint64 id) const
{
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(), [id](const TaskItem& task) { return task.id == id; });
    if (found == tasks.cend())
        throw TaskRuleError(TaskRuleError::Kind::taskNotFound);
    return found - tasks.cbegin();
}

// The text is parsed first, so the duration and scheduled minute come out of the title, and the
// title is cleaned before anything is inserted. Example: with [A open, B done], adding C without
// makeCurrent inserts it at index 2, and normalizeOrder then gives [A, C, B].
void DayState::add(const QString& title, bool makeCurrent, const QDateTime& now, bool scheduleAlreadyPassed)
{
    const TitleParser::Parsed parsed = TitleParser::parse(title);
    TaskItem task{
        .id = std::nullopt,
        .day = day,
        .title = clean(parsed.title),
        .position = 0,
        .status = TaskItem::Status::open,
        .createdAt = now,
        .completedAt = std::nullopt,
        .durationMinutes = parsed.durationMinutes,
        .focusSeconds = 0,
        .runningSince = std::nullopt,
        .scheduledMinute = parsed.scheduledMinute,
        .timeUpNudged = false,
        // Stored even without a time, so a reminder set in the past never nudges.
        .scheduledNudged = scheduleAlreadyPassed,
        .carriedFrom = std::nullopt,
    };
    const auto current = firstOpenIndex();
    // With makeCurrent the new task takes the current task's slot and pushes that task back. When
    // there is no open task, it is appended.
    const qsizetype at = makeCurrent && current ? *current : tasks.size();
    task.position = at;
    tasks.insert(at, task);
    normalizeOrder();
}

// With no open task of the day, this returns false and changes nothing. Otherwise the completed
// task moves into the done group after the earlier completions.
bool DayState::completeCurrent(const QDateTime& now)
{
    const auto current = firstOpenIndex();
    if (!current)
        return false;
    TaskItem& task = tasks[*current];
    task.status = TaskItem::Status::done;
    task.completedAt = now;
    normalizeOrder();
    return true;
}

void DayState::setDone(bool done, qint64 id, const QDateTime& now)
{
    TaskItem& task = tasks[indexOf(id)];
    if (done) {
        // A leftover finished today counts as one of today's tasks.
        task.status = TaskItem::Status::done;
        task.completedAt = now;
        task.carriedFrom.reset();
    } else {
        task.status = TaskItem::Status::open;
        // Done tasks sit after every open task of the day, so a reopened task becomes the last
        // open one. Example: reopening B in [A, B done, C done] gives [A, B, C done].
        task.completedAt.reset();
    }
    normalizeOrder();
}

// The limit is checked first, so a spent budget reports noSkipsLeft even when there is nothing to
// skip to. The current task swaps with the next open task of the day, jumping over done tasks in
// between, and only a swap spends a skip. Example: [A, B, C] becomes [B, A, C] with skipsUsed at
// 1.
SkipOutcome DayState::skip()
{
    if (skipsUsed >= maxSkipsPerDay)
        return SkipOutcome::noSkipsLeft;
    const auto current = firstOpenIndex();
    if (!current)
        return SkipOutcome::nothingToSkipTo;
    const auto next = std::find_if(tasks.cbegin() + *current + 1, tasks.cend(),
                                   [](const TaskItem& task) { return task.isOpenToday(); });
    if (next == tasks.cend())
        return SkipOutcome::nothingToSkipTo;
    tasks.swapItemsAt(*current, next - tasks.cbegin());
    ++skipsUsed;
    normalizeOrder();
    return SkipOutcome::skipped;
}

void DayState::editTitle(qint64 id, const QString& to, bool scheduleAlreadyPassed)
{
    // The index and the cleaned title are both found before any write, so a throw leaves the task
    // as it was.
    const qsizetype index = indexOf(id);
    const TitleParser::Parsed parsed = TitleParser::parse(to);
    const QString title = clean(parsed.title);

    TaskItem& task = tasks[index];
    task.title = title;
    // A nudge comes back only when what it was about changed.
    if (parsed.durationMinutes != task.durationMinutes) {
        task.durationMinutes = parsed.durationMinutes;
        task.timeUpNudged = false;
    }
    if (parsed.scheduledMinute != task.scheduledMinute) {
        task.scheduledMinute = parsed.scheduledMinute;
        // A new time that has already passed is marked nudged, so it never fires.
        task.scheduledNudged = scheduleAlreadyPassed;
    }
}

void DayState::extendTimer(qint64 id, qint64 byMinutes)
{
    TaskItem& task = tasks[indexOf(id)];
    // A task without a length has no timer to extend.
    if (!task.durationMinutes)
        return;
    // The sum saturates and is then capped at TitleParser::maxMinutes. Clearing timeUpNudged lets
    // the time-up nudge fire again for the new length.
    task.durationMinutes = std::min<qint64>(saturatingAdd(*task.durationMinutes, byMinutes), TitleParser::maxMinutes);
    task.timeUpNudged = false;
}

void DayState::markNudged(qint64 id, NudgeKind kind)
{
    TaskItem& task = tasks[indexOf(id)];
    switch (kind) {
    case NudgeKind::scheduled:
        task.scheduledNudged = true;
        break;
    case NudgeKind::timeUp:
        task.timeUpNudged = true;
        break;
    }
}

void DayState::deleteTask(qint64 id)
{
    tasks.removeAt(indexOf(id));
    normalizeOrder();
}

void DayState::move(qint64 id, qint64 to)
{
    // The target is clamped after the removal, so it runs 0 to size−1+1, and out-of-range targets
    // land at an end. normalizeOrder can then pull the task back into its group, so an open task
    // moved past done tasks returns before them.
    const TaskItem task = tasks.takeAt(indexOf(id));
    tasks.insert(std::clamp<qint64>(to, 0, tasks.size()), task);
    normalizeOrder();
}

void DayState::makeCurrent(qint64 id)
{
    // A done task is left where it is.
    const qsizetype index = indexOf(id);
    if (tasks.at(index).isDone())
        return;
    // The task is removed before firstOpenIndex is asked, so its old slot is not found. Clearing
    // carriedFrom turns a leftover into a task of the day.
    TaskItem task = tasks.takeAt(index);
    task.carriedFrom.reset();
    const auto first = firstOpenIndex();
    tasks.insert(first ? *first : tasks.size(), task);
    normalizeOrder();
}

void DayState::appendCarriedOver(const QList<TaskItem>& carried)
{
    for (TaskItem task : carried) {
        // The copy keeps its id, so saving this day moves the row here.
        task.carriedFrom = task.day;
        task.day = day;
        tasks.append(task);
    }
    normalizeOrder();
}

void DayState::appendFromLaterDays(const QList<TaskItem>& later)
{
    for (TaskItem task : later) {
        // Carried from this day or a later one means it was never a leftover here.
        if (task.carriedFrom && *task.carriedFrom >= day)
            task.carriedFrom.reset();
        task.day = day;
        tasks.append(task);
    }
    normalizeOrder();
}

void DayState::bringIn(qint64 id)
{
    tasks[indexOf(id)].carriedFrom.reset();
    normalizeOrder();
}

void DayState::bringInAll()
{
    for (TaskItem& task : tasks)
        task.carriedFrom.reset();
    normalizeOrder();
}

void DayState::reconcileTimers(const QDateTime& now, bool paused)
{
    // Only the first open task of the day can run. Calling this again with the same arguments
    // changes nothing.
    const auto current = firstOpenIndex();
    for (qsizetype index = 0; index < tasks.size(); ++index) {
        // Read before writing: a QList only detaches when written to.
        const TaskItem& task = tasks.at(index);
        const bool shouldRun = !paused && current == index && task.durationMinutes.has_value();
        if (shouldRun && !task.runningSince) {
            // The run starts at the given moment; the previously banked focusSeconds stay as they
            // were.
            tasks[index].runningSince = now;
        } else if (!shouldRun && task.runningSince) {
            TaskItem& stopped = tasks[index];
            stopped.focusSeconds = saturatingAdd(stopped.focusSeconds, wholeSecondsOfRun(*stopped.runningSince, now));
            stopped.runningSince.reset();
        }
    }
}

// Open tasks of the day and open leftovers keep their relative list order; only done tasks are
// re-sorted.
void DayState::normalizeOrder()
{
    QList<TaskItem> openOfDay;
    QList<TaskItem> done; // list order, so a stable sort keeps ties as they stood
    QList<TaskItem> openLeftovers;
    for (const TaskItem& task : std::as_const(tasks)) {
        if (task.isDone())
            done.append(task);
        else if (task.isLeftover())
            openLeftovers.append(task);
        else
            openOfDay.append(task);
    }
    // An absent completion time sorts before every moment.
    std::stable_sort(done.begin(), done.end(),
                     [](const TaskItem& a, const TaskItem& b) { return a.completedAt < b.completedAt; });

    QList<TaskItem> ordered;
    ordered.reserve(tasks.size());
    ordered << openOfDay << done << openLeftovers;
    // Afterwards each position equals its index in the list.
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        if (ordered.at(index).position != index)
            ordered[index].position = index;
    }
    tasks = ordered;
}

} // namespace brindo

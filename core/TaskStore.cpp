#include "core/TaskStore.h"

#include "core/NudgePlanner.h"
#include "platform/Scheduling/Clock.h"

#include <exception>

namespace brindo {

QDateTime TaskStore::systemNow()
{
    return SystemClock().now();
}

TaskStore::TaskStore(std::unique_ptr<TaskRepository> repository, DayClock clock, Now now)
    : repository_(std::move(repository))
    , clock_(std::move(clock))
    , now_(std::move(now))
{
    refreshDay();
}

QList<Nudge> TaskStore::pendingNudges() const
{
    return NudgePlanner::pending(state_.get(), clock_);
}

std::optional<bool> TaskStore::scheduleHasPassed(const QString& in) const
{
    // Against the logical day of this moment, not the day held: right after a
    // rollover the held day may still be yesterday, on which every time has passed.
    const QDateTime now = now_();
    return NudgePlanner::scheduleHasPassed(in, clock_.dayKey(now), clock_, now);
}

void TaskStore::add(const QString& title, bool makeCurrent)
{
    const bool scheduleAlreadyPassed = scheduleHasPassed(title).value_or(false);
    mutate([&](DayState& day) { day.add(title, makeCurrent, now_(), scheduleAlreadyPassed); });
}

bool TaskStore::completeCurrent()
{
    bool completed = false;
    mutate([&](DayState& day) { completed = day.completeCurrent(now_()); });
    return completed;
}

void TaskStore::setDone(bool done, qint64 id)
{
    mutate([&](DayState& day) { day.setDone(done, id, now_()); });
}

SkipOutcome TaskStore::skip()
{
    SkipOutcome outcome = SkipOutcome::nothingToSkipTo;
    mutate([&](DayState& day) { outcome = day.skip(); });
    return outcome;
}

void TaskStore::editTitle(qint64 id, const QString& to)
{
    const bool scheduleAlreadyPassed = scheduleHasPassed(to).value_or(false);
    mutate([&](DayState& day) { day.editTitle(id, to, scheduleAlreadyPassed); });
}

void TaskStore::extendTimer(qint64 id, qint64 byMinutes)
{
    mutate([&](DayState& day) { day.extendTimer(id, byMinutes); });
}

void TaskStore::deleteTask(qint64 id)
{
    mutate([&](DayState& day) { day.deleteTask(id); });
}

void TaskStore::bringIn(qint64 id)
{
    mutate([&](DayState& day) { day.bringIn(id); });
}

void TaskStore::bringInAll()
{
    mutate([](DayState& day) { day.bringInAll(); });
}

void TaskStore::move(qint64 id, qint64 to)
{
    mutate([&](DayState& day) { day.move(id, to); });
}

void TaskStore::makeCurrent(qint64 id)
{
    mutate([&](DayState& day) { day.makeCurrent(id); });
}

void TaskStore::mutate(const std::function<void(DayState&)>& rule)
{
    if (auto previous = apply(rule))
        undoSnapshot_.set(std::move(*previous));
}

std::optional<DayState> TaskStore::apply(const std::function<void(DayState&)>& change)
{
    refreshDay();
    DayState changed = state_.peek();
    change(changed);
    changed.reconcileTimers(now_(), timersPaused_);
    if (changed == state_.peek())
        return std::nullopt;
    DayState previous = state_.peek();
    saveAndPublish(changed);
    return previous;
}

void TaskStore::saveAndPublish(const DayState& day)
{
    state_.set(repository_->saveDay(day));
}

void TaskStore::refreshDay()
{
    const QString key = clock_.dayKey(now_());
    if (key == state_.peek().day)
        return;

    DayState day = repository_->loadDay(key);
    // Read before the carry-over moves rows out of the earlier days.
    const std::optional<QString> latestEarlier = repository_->latestDayWithTasks(key);
    const QList<TaskItem> carried = repository_->openTasks(key);
    // Tasks on a later day mean the clock was ahead and has come back: they
    // belong to today, not to a date that has not come yet.
    const QList<TaskItem> later = repository_->tasksAfter(key);
    day.appendFromLaterDays(later);
    // Carrying in, even nothing, puts the day in order.
    day.appendCarriedOver(carried);
    const QList<TaskItem> settled = day.tasks;
    day.reconcileTimers(now_(), timersPaused_);
    // One save moves the carried rows into the new day and starts its timer;
    // it comes before pruning, which would take carried rows of old days along.
    if (!carried.isEmpty() || !later.isEmpty() || day.tasks != settled)
        day = repository_->saveDay(day);
    if (const auto cutoff = pruningCutoff(key, latestEarlier))
        repository_->deleteDays(*cutoff);

    state_.set(std::move(day));
    undoSnapshot_.set(std::nullopt);
}

std::optional<QString> TaskStore::pruningCutoff(const QString& key, const std::optional<QString>& latestEarlier) const
{
    const auto cutoff = clock_.day(key, -retentionDays);
    // A day more than a week past every stored day would prune them all. That
    // is how a clock set ahead by mistake looks, and it may come back: keep
    // the week of the latest stored day until tasks are kept on a new day.
    if (cutoff && latestEarlier && *latestEarlier < *cutoff) {
        if (const auto kept = clock_.day(*latestEarlier, -retentionDays))
            return kept;
    }
    return cutoff;
}

void TaskStore::undo()
{
    refreshDay();
    if (!undoSnapshot_.peek())
        return;
    DayState restored = *undoSnapshot_.peek();
    restored.reconcileTimers(now_(), timersPaused_);
    saveAndPublish(restored);
    undoSnapshot_.set(std::nullopt);
}

void TaskStore::discardUndo()
{
    undoSnapshot_.set(std::nullopt);
}

void TaskStore::markNudged(qint64 id, NudgeKind kind)
{
    apply([&](DayState& day) { day.markNudged(id, kind); });
}

void TaskStore::setTimersPaused(bool paused)
{
    timersPaused_ = paused;
    apply([](DayState&) {});
}

std::optional<QString> TaskStore::setting(const QString& key) const
{
    try {
        return repository_->setting(key);
    } catch (const std::exception&) {
        // Settings have defaults; a read that fails reads as absent.
        return std::nullopt;
    }
}

void TaskStore::setSetting(const QString& key, const std::optional<QString>& to)
{
    repository_->setSetting(key, to);
}

} // namespace brindo

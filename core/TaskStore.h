#pragma once

#include "core/Model/DayClock.h"
#include "core/Model/DayState.h"
#include "core/Model/SkipOutcome.h"
#include "core/Nudge.h"
#include "core/NudgeKind.h"
#include "core/Persistence/TaskRepository.h"
#include "platform/Observation/Observation.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brindo {

// Today's list, and the only way it changes. Every change brings the store to
// the current logical day, applies one day rule to a copy, settles the focus
// timers, and, only when the day really changed, saves it whole, publishes it
// and keeps the day as it was as the one undo step. Failures (TaskRuleError,
// StorageError) leave `state` and the undo step as they were.
//
// `state` and `canUndo` are observed: read them inside withObservationTracking
// to hear of the next real change. The store keeps no timers; its owner calls
// refreshDay() at each rollover, after wake and after a time-zone change.
// Main thread only.
class TaskStore {
public:
    // Days before today's key minus this many days are deleted.
    static constexpr qint64 retentionDays = 7;

    using Now = std::function<QDateTime()>;
    // The system's time, UTC with milliseconds.
    static QDateTime systemNow();

    // Loads today at once (carrying leftovers, pruning old days); throws what
    // that first refresh throws, and then no store exists.
    TaskStore(std::unique_ptr<TaskRepository> repository, DayClock clock, Now now = systemNow);

    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Reading: no refresh, no storage, never throws. The day is replaced on
    // every change: copy it to keep it.
    const DayState& state() const { return state_.get(); }
    bool canUndo() const { return undoSnapshot_.get().has_value(); }
    // The day's time-up and reminder nudges not shown yet, past and future, by due time.
    QList<Nudge> pendingNudges() const;
    // Whether the reminder time typed in `in` has already come on the current
    // logical day; nothing when the text has no time.
    std::optional<bool> scheduleHasPassed(const QString& in) const;

    // Changes of the list, each one undo step when it changed the day.
    void add(const QString& title, bool makeCurrent);
    bool completeCurrent(); // false when there was no current task
    void setDone(bool done, qint64 id);
    SkipOutcome skip();
    void editTitle(qint64 id, const QString& to);
    void extendTimer(qint64 id, qint64 byMinutes);
    void deleteTask(qint64 id);
    void bringIn(qint64 id);
    void bringInAll();
    void move(qint64 id, qint64 to);
    void makeCurrent(qint64 id);

    // Moves to the current logical day when it has changed: loads it, carries
    // open tasks of earlier days in as leftovers, takes back tasks of later
    // days (the clock was ahead), starts the current timer, deletes old days,
    // publishes the day and drops the undo step.
    void refreshDay();
    // Puts back the day as it was before the last change.
    void undo();
    void discardUndo();
    // Records that a nudge was shown; not an undo step.
    void markNudged(qint64 id, NudgeKind kind);
    // Pausing banks the running timer's seconds; resuming restarts the current
    // task's timer. The flag holds even when the call fails. Not an undo step.
    void setTimersPaused(bool paused);

    // Settings, by key. A read that fails reads as absent; no value deletes.
    std::optional<QString> setting(const QString& key) const;
    void setSetting(const QString& key, const std::optional<QString>& to);

private:
    // apply() a day rule, keeping the day as it was as the undo step.
    void mutate(const std::function<void(DayState&)>& rule);
    // Refresh, change a copy, settle the timers, and save and publish when the
    // day changed; answers the day as it was, or nothing when nothing changed.
    std::optional<DayState> apply(const std::function<void(DayState&)>& change);
    // Days before the returned key are deleted on moving to `key`.
    std::optional<QString> pruningCutoff(const QString& key, const std::optional<QString>& latestEarlier) const;
    // Saves `day` and publishes what was stored; the undo step is the caller's.
    void saveAndPublish(const DayState& day);

    Observed<DayState> state_;
    Observed<std::optional<DayState>> undoSnapshot_;
    std::unique_ptr<TaskRepository> repository_;
    DayClock clock_;
    Now now_;
    bool timersPaused_ = false;
};

} // namespace brindo

#pragma once

#include "core/Model/SkipOutcome.h"
#include "core/Model/TaskItem.h"
#include "core/NudgeKind.h"

#include <QList>
#include <QString>

#include <optional>

namespace brindo {

// One logical day's list. The queries scan the list afresh on every call; the
// day rules below are the only operations that change it. Rules read no clock
// (the moment comes in as an argument), keep no state and touch no storage;
// one that throws TaskRuleError has changed nothing.
struct DayState {
    static constexpr qint64 maxSkipsPerDay = 3;

    QString day{};          // day key
    QList<TaskItem> tasks{}; // open tasks of the day, done tasks by completion, open leftovers
    qint64 skipsUsed = 0;

    bool operator==(const DayState&) const = default;

    // Queries.
    std::optional<TaskItem> currentTask() const; // first open task that is not a leftover
    QList<TaskItem> leftovers() const;
    std::optional<QString> leftoversFrom() const; // latest day a leftover came from
    qint64 doneCount() const;                     // leftovers not counted
    qint64 totalCount() const;                    // leftovers not counted
    qint64 remainingCount() const;
    qint64 skipsLeft() const;

    // Day rules (DayRules.cpp).
    void add(const QString& title, bool makeCurrent, const QDateTime& now, bool scheduleAlreadyPassed);
    bool completeCurrent(const QDateTime& now);
    void setDone(bool done, qint64 id, const QDateTime& now);
    SkipOutcome skip();
    void editTitle(qint64 id, const QString& to, bool scheduleAlreadyPassed);
    void extendTimer(qint64 id, qint64 byMinutes);
    void markNudged(qint64 id, NudgeKind kind);
    void deleteTask(qint64 id);
    void move(qint64 id, qint64 to);
    void makeCurrent(qint64 id);
    void appendCarriedOver(const QList<TaskItem>& carried);
    // Takes in the tasks of days after this one (the clock went back): each
    // becomes this day's own task, or stays a leftover of an earlier day.
    void appendFromLaterDays(const QList<TaskItem>& later);
    void bringIn(qint64 id);
    void bringInAll();
    // Only the current task's timer runs, and only while not paused and when it
    // has a length; a stopped run banks its whole seconds.
    void reconcileTimers(const QDateTime& now, bool paused);
    // Open tasks of the day, then done tasks by completion time, then open
    // leftovers; positions renumbered.
    void normalizeOrder();

private:
    static QString clean(const QString& title);
    std::optional<qsizetype> firstOpenIndex() const;
    qsizetype indexOf(qint64 id) const;
};

} // namespace brindo

#pragma once

// Drives a task store the way the program does, with the fuzzer choosing the
// actions, the typed titles and how far the clock moves between them. Rule
// refusals (TaskRuleError) and storage failures (StorageError) are answers;
// anything else escaping, or a crash, is a fault.

#include "FuzzInput.h"

#include "core/Model/TaskRuleError.h"
#include "core/NudgeKind.h"
#include "core/Persistence/StorageError.h"
#include "core/TaskStore.h"

#include <QTimeZone>

#include <functional>

namespace brindo::fuzz {

// A fixed clock the driver moves on.
struct FuzzClock {
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone::utc());

    TaskStore::Now reader()
    {
        return [this] { return now; };
    }
};

// UTC, or a zone with daylight-saving changes. Made once: reading a zone's
// rules is slow.
inline const DayClock& fuzzDayClock(bool daylightSaving)
{
    static const DayClock utc(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour);
    static const DayClock berlin(CivilTime::fixed(QTimeZone("Europe/Berlin")), DayClock::defaultRolloverHour);
    return daylightSaving ? berlin : utc;
}

// An id the day holds, most of the time; sometimes one it does not.
inline qint64 someId(const TaskStore& store, FuzzedDataProvider& data)
{
    const QList<TaskItem>& tasks = store.state().tasks;
    if (!tasks.isEmpty() && data.ConsumeIntegralInRange<int>(0, 7) != 0) {
        const TaskItem& task = tasks[data.ConsumeIntegralInRange<qsizetype>(0, tasks.size() - 1)];
        if (task.id)
            return *task.id;
    }
    return data.ConsumeIntegral<qint64>();
}

// Reads what the views read of every day the store publishes. A store that
// made every row itself also promises its positions run 0, 1, 2...
inline void checkDay(const TaskStore& store, const FuzzClock& clock, bool ownRows)
{
    const DayState& day = store.state();
    qsizetype position = 0;
    for (const TaskItem& task : day.tasks) {
        if (ownRows)
            check(task.position == position, "a published day's positions run 0, 1, 2...", day.day);
        ++position;
        (void)task.elapsedSeconds(clock.now);
        (void)task.remainingSeconds(clock.now);
    }
    (void)day.currentTask();
    (void)day.leftovers();
    (void)store.pendingNudges();
}

inline void attempt(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TaskRuleError&) {
    } catch (const StorageError&) {
    }
}

// Runs up to `steps` actions chosen by the input on the store.
inline void drive(TaskStore& store, FuzzClock& clock, FuzzedDataProvider& data, int steps, bool ownRows)
{
    for (int step = 0; step < steps && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange<int>(0, 17)) {
        case 0:
        case 1:
            attempt([&] { store.add(anyText(data, 80), data.ConsumeBool()); });
            break;
        case 2:
            attempt([&] { store.editTitle(someId(store, data), anyText(data, 80)); });
            break;
        case 3:
            attempt([&] { store.completeCurrent(); });
            break;
        case 4:
            attempt([&] { store.setDone(data.ConsumeBool(), someId(store, data)); });
            break;
        case 5:
            attempt([&] { store.skip(); });
            break;
        case 6:
            // The buttons extend by a few minutes at a time.
            attempt([&] { store.extendTimer(someId(store, data), data.ConsumeIntegralInRange<qint64>(-60, 720)); });
            break;
        case 7:
            attempt([&] { store.deleteTask(someId(store, data)); });
            break;
        case 8:
            attempt([&] { store.bringIn(someId(store, data)); });
            break;
        case 9:
            attempt([&] { store.bringInAll(); });
            break;
        case 10:
            attempt([&] { store.move(someId(store, data), data.ConsumeIntegralInRange<qint64>(-2, 12)); });
            break;
        case 11:
            attempt([&] { store.makeCurrent(someId(store, data)); });
            break;
        case 12:
            attempt([&] { store.undo(); });
            break;
        case 13:
            attempt([&] { store.setTimersPaused(data.ConsumeBool()); });
            break;
        case 14:
            attempt([&] {
                store.markNudged(someId(store, data),
                                 data.ConsumeBool() ? NudgeKind::timeUp : NudgeKind::scheduled);
            });
            break;
        case 15:
            // Seconds to weeks, and now and then backwards: clocks get set.
            clock.now = clock.now.addSecs(data.ConsumeIntegralInRange<qint64>(-3 * 86'400, 9 * 86'400));
            attempt([&] { store.refreshDay(); });
            break;
        case 16:
            (void)store.scheduleHasPassed(anyText(data, 40));
            break;
        case 17:
            attempt([&] {
                const QString key = data.ConsumeBool() ? QStringLiteral("ghost.spot") : anyText(data, 16);
                store.setSetting(key, data.ConsumeBool() ? std::optional(anyText(data, 40)) : std::nullopt);
                (void)store.setting(key);
            });
            break;
        }
        checkDay(store, clock, ownRows);
    }
}

} // namespace brindo::fuzz

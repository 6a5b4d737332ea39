// How long the day's model takes for what the user does most: typing a title,
// and one change of a full day (rule, timer reconciliation, the equality test
// that decides whether anything is saved).
#include "core/Model/DayState.h"
#include "core/Model/TitleParser.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

using brindo::DayState;
using brindo::TaskItem;
using brindo::TitleParser;

constexpr int tasksInAFullDay = 50;

const QDateTime morning(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC);

void parseTitle(benchmark::State& state, const QString& typed)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TitleParser::parse(typed));
}
BENCHMARK_CAPTURE(parseTitle, plain, QStringLiteral("write the quarterly report"));
BENCHMARK_CAPTURE(parseTitle, lengthAndTime, QStringLiteral("remind me to call mom at 30m @3:30pm"));
BENCHMARK_CAPTURE(parseTitle, accented, QStringLiteral("re\u0301sume\u0301 lesen 1h30 @noon"));

// Thirty open tasks with timers, fifteen done, five leftovers, timers settled.
DayState fullDay()
{
    DayState day{.day = QStringLiteral("2024-03-10")};
    for (qint64 id = 1; id <= tasksInAFullDay; ++id) {
        TaskItem task{.id = id, .day = day.day, .title = QStringLiteral("task %1").arg(id), .createdAt = morning};
        task.durationMinutes = 25;
        task.scheduledMinute = 600 + id;
        if (id > 30 && id <= 45) {
            task.status = TaskItem::Status::done;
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

// What the store does for one change: copy, rule, reconcile, compare.
template <typename Rule>
void changeFullDay(benchmark::State& state, Rule rule)
{
    const DayState today = fullDay();
    const QDateTime now = morning.addSecs(600);
    for (auto _ : state) {
        DayState copy = today;
        rule(copy, now);
        copy.reconcileTimers(now, false);
        benchmark::DoNotOptimize(copy == today);
    }
}

void addToFullDay(benchmark::State& state)
{
    changeFullDay(state, [](DayState& day, const QDateTime& now) { day.add(QStringLiteral("stretch 30m"), false, now, false); });
}
BENCHMARK(addToFullDay);

void completeCurrentOfFullDay(benchmark::State& state)
{
    changeFullDay(state, [](DayState& day, const QDateTime& now) { day.completeCurrent(now); });
}
BENCHMARK(completeCurrentOfFullDay);

void moveInFullDay(benchmark::State& state)
{
    changeFullDay(state, [](DayState& day, const QDateTime&) { day.move(20, 0); });
}
BENCHMARK(moveInFullDay);

} // namespace

BENCHMARK_MAIN();

// How long the day's model takes for what the user does most: typing a title,
// and one change of a full day (rule, timer reconciliation, the equality test
// that decides whether anything is saved).
#include "bench/FullDay.h"
#include "core/Model/DayState.h"
#include "core/Model/TitleParser.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

using brindo::DayState;
using brindo::TaskItem;
using brindo::TitleParser;

using brindo::bench::fullDay;
using brindo::bench::morning;

void parseTitle(benchmark::State& state, const QString& typed)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TitleParser::parse(typed));
}
BENCHMARK_CAPTURE(parseTitle, plain, QStringLiteral("write the quarterly report"));
BENCHMARK_CAPTURE(parseTitle, lengthAndTime, QStringLiteral("remind me to call mom at 30m @3:30pm"));
BENCHMARK_CAPTURE(parseTitle, accented, QStringLiteral("re\u0301sume\u0301 lesen 1h30 @noon"));
// A pasted title of 160 kB, nearly all reminder words: the cost must grow with
// the length, not with its square.
BENCHMARK_CAPTURE(parseTitle, pastedReminderWords, QStringLiteral("call mom") + QStringLiteral(" remind me").repeated(16'000) + QStringLiteral(" @3pm"))
    ->Unit(benchmark::kMillisecond);
// A megabyte pasted from a document: every line break read as a space and
// every paragraph's stray direction controls dropped before the words.
BENCHMARK_CAPTURE(parseTitle, pastedMegabyteOfLines,
                  QString::fromUtf16(u"\u202eone paragraph of notes\r\n\u2067\u05e9\u05dc\u05d5\u05dd\u2069 ").repeated(25'000)
                      + QStringLiteral("25m"))
    ->Unit(benchmark::kMillisecond);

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

// What one change of a full day costs: the repository's whole-day save and
// the store's add, each beside the least any code could do for the same rows:
// the fifty row writes as plain prepared statements in one transaction, on a
// file with the same schema and settings. The files live in a RAM-backed
// folder, so that the figures are the code's and not the disk's (a save on a
// disk adds its syncs on top), and each figure is the median of repetitions.
// The ratios to the baseline are printed at the end, with their goals.
#include "bench/FullDay.h"
#include "core/Model/DayClock.h"
#include "core/Model/DayState.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using brindo::DayClock;
using brindo::DayState;
using brindo::SQLiteTaskRepository;
using brindo::TaskItem;
using brindo::TaskStore;

using brindo::bench::fullDay;
using brindo::bench::fullDayKey;
using brindo::bench::morning;

constexpr int repetitions = 5;

// A fresh folder in RAM (/dev/shm) when the system has one, else in the
// temporary folder (then the figures include the disk).
QTemporaryDir ramFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QTemporaryDir(QStringLiteral("/dev/shm/brindo-bench-XXXXXX"));
    return QTemporaryDir();
}

QString fileIn(const QTemporaryDir& dir, const char* name)
{
    return QDir(dir.path()).filePath(QString::fromLatin1(name));
}

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The fifty rows of the day written by hand: one transaction, one prepared
// statement bound and stepped per row, values ready made.
void baselineFiftyRowWrites(benchmark::State& state)
{
    const QTemporaryDir dir = ramFolder();
    const QString path = fileIn(dir, "baseline.sqlite");
    const DayState saved = SQLiteTaskRepository(path).saveDay(fullDay());

    sqlite3* db = nullptr;
    // Without SQLite's lock around every call, as the repository opens it.
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          db);
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(db,
                             "UPDATE tasks SET day = ?, title = ?, position = ?, status = ?, created_at = ?, "
                             "completed_at = ?, duration_minutes = ?, focus_seconds = ?, running_since = ?, "
                             "scheduled_minute = ?, time_up_nudged = ?, scheduled_nudged = ?, carried_from = ? "
                             "WHERE id = ?",
                             -1, &update, nullptr),
          db);

    struct Row {
        std::string title;
        std::string status;
        std::string completedAt;
        std::string runningSince;
        std::string carriedFrom;
        const TaskItem* task;
    };
    std::vector<Row> rows;
    for (const TaskItem& task : saved.tasks) {
        const auto text = [](const std::optional<QDateTime>& at) {
            return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() : std::string();
        };
        rows.push_back({task.title.toStdString(), toString(task.status).toStdString(), text(task.completedAt),
                        text(task.runningSince), task.carriedFrom.value_or(QString()).toStdString(), &task});
    }
    const std::string day = fullDayKey.toStdString();
    const std::string createdAt = "2024-03-10 09:00:00.000";
    const auto bindText = [&](int index, const std::string& value) {
        if (value.empty())
            sqlite3_bind_null(update, index);
        else
            sqlite3_bind_text(update, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };

    for (auto _ : state) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (const Row& row : rows) {
            const TaskItem& task = *row.task;
            bindText(1, day);
            bindText(2, row.title);
            sqlite3_bind_int64(update, 3, task.position);
            bindText(4, row.status);
            bindText(5, createdAt);
            bindText(6, row.completedAt);
            sqlite3_bind_int64(update, 7, *task.durationMinutes);
            sqlite3_bind_int64(update, 8, task.focusSeconds);
            bindText(9, row.runningSince);
            sqlite3_bind_int64(update, 10, *task.scheduledMinute);
            sqlite3_bind_int(update, 11, task.timeUpNudged);
            sqlite3_bind_int(update, 12, task.scheduledNudged);
            bindText(13, row.carriedFrom);
            sqlite3_bind_int64(update, 14, *task.id);
            check(sqlite3_step(update), db);
            sqlite3_reset(update);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
}
BENCHMARK(baselineFiftyRowWrites)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions);

// The repository's save of the same day: deletions, fifty writes, the day's
// row and the read back, in one transaction.
void saveFullDay(benchmark::State& state)
{
    const QTemporaryDir dir = ramFolder();
    SQLiteTaskRepository repository(fileIn(dir, "save.sqlite"));
    const DayState saved = repository.saveDay(fullDay());
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.saveDay(saved));
}
BENCHMARK(saveFullDay)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions);

// The store's add on a full day: refresh, rule, timers, equality test, the
// save of all the day's rows and the publication. Undoing it is not timed.
void storeAddToFullDay(benchmark::State& state)
{
    const QTemporaryDir dir = ramFolder();
    auto repository = std::make_unique<SQLiteTaskRepository>(fileIn(dir, "store.sqlite"));
    repository->saveDay(fullDay());
    TaskStore store(std::move(repository),
                    DayClock(brindo::CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
                    [] { return morning.addSecs(600); });
    for (auto _ : state) {
        store.add(QStringLiteral("stretch 30m @3pm"), false);
        state.PauseTiming();
        store.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(storeAddToFullDay)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions);

// Reading a full day in its own transaction, as the store does on a new day.
void loadFullDay(benchmark::State& state)
{
    const QTemporaryDir dir = ramFolder();
    SQLiteTaskRepository repository(fileIn(dir, "load.sqlite"));
    repository.saveDay(fullDay());
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.loadDay(fullDayKey));
}
BENCHMARK(loadFullDay)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions);

// Prints every run as usual and keeps the median of each benchmark.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians; // microseconds, by benchmark name

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const MedianKeeper& keeper, const char* name, double goal)
{
    const auto baseline = keeper.medians.find("baselineFiftyRowWrites");
    const auto measured = keeper.medians.find(name);
    if (baseline == keeper.medians.end() || measured == keeper.medians.end() || baseline->second <= 0)
        return;
    const double ratio = measured->second / baseline->second;
    std::printf("%-18s %8.1f us = %5.2fx the baseline (goal <= %.0fx): %s\n", name, measured->second, ratio, goal,
                ratio <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the benchmarks take turns, so that other work on the
    // machine weighs on each of them alike; a flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    std::printf("\nMedians of %d repetitions, files in %s:\n", repetitions,
                ramFolder().path().startsWith(QStringLiteral("/dev/shm")) ? "RAM (/dev/shm)" : "the temporary folder");
    printRatio(keeper, "saveFullDay", 2);
    printRatio(keeper, "storeAddToFullDay", 3);
    benchmark::Shutdown();
    return 0;
}


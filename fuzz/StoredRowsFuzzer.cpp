// The rows of a real database file, as a damaged file, an older or newer
// brindo, or a hand edit may leave them: any value of any type in any column
// of tasks, days and settings (SQLite's column affinities and NOT NULL still
// apply; CHECK constraints do not), and now and then damaged bytes in the
// file itself. Opening, loading the day, and the store's
// first day and actions on it answer with a day or a StorageError, never a
// crash, a hang, or another exception.

#include "StoreDriver.h"

#include "core/Persistence/SQLiteTaskRepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <sqlite3.h>

#include <array>
#include <limits>
#include <vector>

using namespace brindo;
using namespace brindo::fuzz;

namespace {

QTemporaryDir* folder = nullptr;
QByteArray* emptyDatabase = nullptr;

QString databasePath()
{
    return folder->filePath(QStringLiteral("brindo.sqlite"));
}

// What a column holds when brindo wrote it, roughly.
enum class Plausible { id, day, text, integer, status, instant, flag };

const std::array<const char*, 7> likelyDays{
    "2026-12-14", "2026-12-13", "2026-12-15", "2026-12-07", "2026-12-06", "2024-02-29", "2026-3-5",
};

const std::array<const char*, 7> likelyInstants{
    "2026-12-14 09:00:00.000", "2026-12-13 23:59:59.999", "2026-12-14 10:00:00.000", "2026-12-14 11:30:00.000",
    "0001-01-01 00:00:00.000", "9999-12-31 23:59:59.999", "2026-02-30 09:00:00.000",
};

const std::array<const char*, 8> likelyTexts{
    "write report 30m @3pm", "open", "done", "", "free:0.5000,0.2500", "1772445600.0", "off", "notch",
};

const std::array<qint64, 14> likelyIntegers{
    0, 1, -1, 30, 720, 1439, 1440, 86'400, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
    std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() / 60,
    std::numeric_limits<qint64>::min() / 60,
};

void bindText(sqlite3_stmt* statement, int index, const char* text)
{
    sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
}

// A value of the kind the column usually holds, near the edges of its range.
void bindPlausible(sqlite3_stmt* statement, int index, Plausible kind, FuzzedDataProvider& data)
{
    switch (kind) {
    case Plausible::id:
        sqlite3_bind_int64(statement, index, data.ConsumeIntegralInRange<qint64>(1, 8));
        break;
    case Plausible::day:
        bindText(statement, index, data.PickValueInArray(likelyDays));
        break;
    case Plausible::text:
        bindText(statement, index, data.PickValueInArray(likelyTexts));
        break;
    case Plausible::integer:
        if (data.ConsumeBool())
            sqlite3_bind_int64(statement, index, data.PickValueInArray(likelyIntegers));
        else
            sqlite3_bind_int64(statement, index, data.ConsumeIntegralInRange<qint64>(-3, 1500));
        break;
    case Plausible::status:
        bindText(statement, index, data.ConsumeBool() ? "open" : "done");
        break;
    case Plausible::instant:
        bindText(statement, index, data.PickValueInArray(likelyInstants));
        break;
    case Plausible::flag:
        sqlite3_bind_int64(statement, index, data.ConsumeIntegralInRange<qint64>(0, 1));
        break;
    }
}

// Any value of any type.
void bindWild(sqlite3_stmt* statement, int index, Plausible kind, FuzzedDataProvider& data)
{
    switch (data.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, data.ConsumeIntegral<qint64>());
        break;
    case 2:
        sqlite3_bind_double(statement, index, data.ConsumeFloatingPoint<double>());
        break;
    case 3: {
        const std::string text = data.ConsumeRandomLengthString(48);
        sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: {
        const std::string blob = data.ConsumeRandomLengthString(24);
        sqlite3_bind_blob(statement, index, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        bindPlausible(statement, index, kind, data);
        break;
    }
}

// Inserts `rows` rows of `columns` values; a row SQLite refuses is left out.
void insertRows(sqlite3* db, const char* sql, const std::vector<Plausible>& columns, int rows,
                FuzzedDataProvider& data)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail("the fuzzer's insert statement prepares", QString::fromUtf8(sqlite3_errmsg(db)));
    for (int row = 0; row < rows; ++row) {
        // One bad value spoils the whole day's read: most rows have none or
        // one, so that the rows around them get read too.
        const int wildColumn = data.ConsumeIntegralInRange<int>(-int(columns.size()), int(columns.size()) - 1);
        const bool wildEverywhere = data.ConsumeIntegralInRange<int>(0, 7) == 0;
        for (size_t column = 0; column < columns.size(); ++column) {
            const int index = int(column + 1);
            if (int(column) == wildColumn || (wildEverywhere && data.ConsumeBool()))
                bindWild(statement, index, columns[column], data);
            else
                bindPlausible(statement, index, columns[column], data);
        }
        sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3_finalize(statement);
}

void writeRows(FuzzedDataProvider& data)
{
    QFile::remove(databasePath());
    QFile::remove(databasePath() + QStringLiteral("-journal"));
    {
        QFile file(databasePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(*emptyDatabase) != emptyDatabase->size())
            fail("the fuzzer could not copy the empty database");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(databasePath()).constData(), &db) != SQLITE_OK)
        fail("the fuzzer opens its copy of the database");
    sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr,
                 nullptr);
    insertRows(db,
               "INSERT INTO tasks (id, day, title, position, status, created_at, completed_at, duration_minutes, "
               "focus_seconds, running_since, scheduled_minute, time_up_nudged, scheduled_nudged, carried_from) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {Plausible::id, Plausible::day, Plausible::text, Plausible::integer, Plausible::status,
                Plausible::instant, Plausible::instant, Plausible::integer, Plausible::integer, Plausible::instant,
                Plausible::integer, Plausible::flag, Plausible::flag, Plausible::day},
               data.ConsumeIntegralInRange<int>(0, 6), data);
    insertRows(db, "INSERT INTO days (day, skips_used) VALUES (?, ?)", {Plausible::day, Plausible::integer},
               data.ConsumeIntegralInRange<int>(0, 2), data);
    insertRows(db, "INSERT INTO settings (key, value) VALUES (?, ?)", {Plausible::text, Plausible::text},
               data.ConsumeIntegralInRange<int>(0, 3), data);
    // Now and then a change this brindo does not know.
    if (data.ConsumeIntegralInRange<int>(0, 15) == 0)
        insertRows(db, "INSERT INTO brindo_migrations (identifier) VALUES (?)", {Plausible::text}, 1, data);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Now and then the file itself is damaged: a few bytes overwritten,
    // in the header or in the pages of the rows.
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0) {
        QFile file(databasePath());
        if (!file.open(QIODevice::ReadWrite))
            fail("the fuzzer reopens its database file");
        const qint64 size = file.size();
        for (int damage = data.ConsumeIntegralInRange<int>(1, 4); damage > 0 && size > 0; --damage) {
            file.seek(data.ConsumeIntegralInRange<qint64>(0, size - 1));
            const std::string bytes = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<size_t>(1, 8));
            file.write(bytes.data(), qint64(bytes.size()));
        }
    }
}

void readThroughRepository(const QString& today)
{
    try {
        SQLiteTaskRepository repository(databasePath());
        (void)repository.loadDay(today);
        (void)repository.openTasks(today);
        (void)repository.tasksAfter(today);
        (void)repository.latestDayWithTasks(today);
        for (const char* key : {"ghost.spot", "ghost.colorway", "checkin.last", "checkin.on"}) {
            try {
                (void)repository.setting(QString::fromLatin1(key));
            } catch (const StorageError&) {
            }
        }
    } catch (const StorageError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder in memory when there is one: every input writes a file.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = new QTemporaryDir(base + QStringLiteral("/brindo-fuzz-XXXXXX"));
    // libFuzzer ends a run with exit(): the folder goes then.
    std::atexit([] { delete folder; });
    { SQLiteTaskRepository made(databasePath()); }
    QFile file(databasePath());
    if (!file.open(QIODevice::ReadOnly))
        fail("the fuzzer could not read the empty database back");
    emptyDatabase = new QByteArray(file.readAll());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    FuzzClock clock;
    const bool daylightSaving = data.ConsumeBool();
    writeRows(data);
    readThroughRepository(fuzzDayClock(daylightSaving).dayKey(clock.now));

    std::optional<TaskStore> store;
    try {
        store.emplace(std::make_unique<SQLiteTaskRepository>(databasePath()), fuzzDayClock(daylightSaving),
                      clock.reader());
    } catch (const StorageError&) {
        return 0;
    }
    checkDay(*store, clock, false);
    drive(*store, clock, data, 6, false);
    return 0;
}

#include "core/Persistence/SQLiteTaskRepository.h"

#include "core/Model/TitleParser.h"
#include "core/Persistence/DataFolder.h"
#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace brindo {

namespace {

// The schema, one change at a time. A change, once shipped, never changes:
// databases in the field have it recorded as applied.
struct Migration {
    const char* identifier;
    std::vector<const char*> statements;
};

const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> all{
        {"v1",
         {"CREATE TABLE tasks ("
          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "day TEXT NOT NULL, "
          "title TEXT NOT NULL, "
          "position INTEGER NOT NULL, "
          "status TEXT NOT NULL CHECK (status IN ('open', 'done')), "
          "created_at TEXT NOT NULL, "
          "completed_at TEXT)",
          "CREATE INDEX index_tasks_on_day_position ON tasks (day, position)",
          "CREATE TABLE days (day TEXT PRIMARY KEY, skips_used INTEGER NOT NULL DEFAULT 0)",
          "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"}},
        {"v2-timers",
         {"ALTER TABLE tasks ADD COLUMN duration_minutes INTEGER",
          "ALTER TABLE tasks ADD COLUMN focus_seconds INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE tasks ADD COLUMN running_since TEXT"}},
        {"v3-nudges",
         {"ALTER TABLE tasks ADD COLUMN scheduled_minute INTEGER",
          "ALTER TABLE tasks ADD COLUMN time_up_nudged BOOLEAN NOT NULL DEFAULT 0",
          "ALTER TABLE tasks ADD COLUMN scheduled_nudged BOOLEAN NOT NULL DEFAULT 0"}},
        {"v4-carry-over", {"ALTER TABLE tasks ADD COLUMN carried_from TEXT"}},
    };
    return all;
}

// Every read of a task selects all columns, in table order; TaskRow reads them
// by these positions.
#define BRINDO_TASK_COLUMNS                                                                                   \
    "id, day, title, position, status, created_at, completed_at, duration_minutes, focus_seconds, "           \
    "running_since, scheduled_minute, time_up_nudged, scheduled_nudged, carried_from"

enum TaskColumn {
    idColumn,
    dayColumn,
    titleColumn,
    positionColumn,
    statusColumn,
    createdAtColumn,
    completedAtColumn,
    durationMinutesColumn,
    focusSecondsColumn,
    runningSinceColumn,
    scheduledMinuteColumn,
    timeUpNudgedColumn,
    scheduledNudgedColumn,
    carriedFromColumn,
};

// A stored value that does not fit its field, or a field that cannot be
// stored. The operation that meets it says what it was doing.
struct BadValue {
    QString problem;
};

// Instants are stored as UTC wall-clock text with milliseconds,
// "2024-03-10 09:00:00.000", which also sorts in time order. Every save writes
// and reads back a few per task, so the form is made and read by hand on the
// proleptic Gregorian calendar rather than through QDate and text formats.
constexpr int storedDateLength = 23;
// A reminder is a minute of the day.
constexpr qint64 lastMinuteOfDay = 24 * 60 - 1;
constexpr int firstStorableYear = 1;
constexpr int lastStorableYear = 9999;
constexpr qint64 msecsPerDay = 86'400'000;
constexpr qint64 msecsPerHour = 3'600'000;
constexpr qint64 msecsPerMinute = 60'000;
constexpr qint64 msecsPerSecond = 1'000;

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

// Days since 1970-01-01 of a Gregorian date, and back (after Howard Hinnant's
// public-domain algorithms, counting in 400-year eras from March 1st).
constexpr qint64 daysFromCivil(CivilDate date)
{
    const qint64 year = date.year - (date.month <= 2 ? 1 : 0);
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

// The first and the last instant the stored form can write, 0001-01-01
// 00:00:00.000 and 9999-12-31 23:59:59.999 UTC. Checked before any arithmetic:
// instants near the ends of the integer range (a damaged file can hand one
// over) would overflow it.
constexpr qint64 firstStorableMSecs = daysFromCivil({firstStorableYear, 1, 1}) * msecsPerDay;
constexpr qint64 lastStorableMSecs = daysFromCivil({lastStorableYear + 1, 1, 1}) * msecsPerDay - 1;
static_assert(firstStorableMSecs == -62'135'596'800'000 && lastStorableMSecs == 253'402'300'799'999);

CivilDate civilFromDays(qint64 days)
{
    days += 719'468;
    const qint64 era = (days >= 0 ? days : days - 146'096) / 146'097;
    const qint64 dayOfEra = days - era * 146'097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int daysInMonth(qint64 year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

qint64 floorDivide(qint64 value, qint64 by)
{
    return value / by - (value % by < 0 ? 1 : 0);
}

void putDigits(char* at, qint64 value, int count)
{
    for (int index = count - 1; index >= 0; --index) {
        at[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

std::optional<std::string> storedDate(const QDateTime& instant)
{
    if (!instant.isValid())
        return std::nullopt;
    const qint64 msecs = instant.toMSecsSinceEpoch();
    if (msecs < firstStorableMSecs || msecs > lastStorableMSecs)
        return std::nullopt;
    const qint64 days = floorDivide(msecs, msecsPerDay);
    const qint64 msecOfDay = msecs - days * msecsPerDay;
    const CivilDate date = civilFromDays(days);
    if (date.year < firstStorableYear || date.year > lastStorableYear)
        return std::nullopt;

    std::string text = "0000-00-00 00:00:00.000";
    putDigits(&text[0], date.year, 4);
    putDigits(&text[5], date.month, 2);
    putDigits(&text[8], date.day, 2);
    putDigits(&text[11], msecOfDay / msecsPerHour, 2);
    putDigits(&text[14], msecOfDay % msecsPerHour / msecsPerMinute, 2);
    putDigits(&text[17], msecOfDay % msecsPerMinute / msecsPerSecond, 2);
    putDigits(&text[20], msecOfDay % msecsPerSecond, 3);
    return text;
}

// Reads exactly the stored form and nothing else.
std::optional<QDateTime> parsedStoredDate(const char* text, int length)
{
    if (length != storedDateLength)
        return std::nullopt;
    bool wellFormed = text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
                      text[19] == '.';
    const auto number = [&](int from, int count) {
        int value = 0;
        for (int index = from; index < from + count; ++index) {
            const char digit = text[index];
            wellFormed = wellFormed && digit >= '0' && digit <= '9';
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const CivilDate date{number(0, 4), number(5, 2), number(8, 2)};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int msec = number(20, 3);
    if (!wellFormed || date.year < firstStorableYear || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > daysInMonth(date.year, date.month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 msecs = daysFromCivil(date) * msecsPerDay + hour * msecsPerHour + minute * msecsPerMinute +
                         second * msecsPerSecond + msec;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

const std::string& storedStatus(TaskItem::Status status)
{
    static const std::string open = utf8(toString(TaskItem::Status::open));
    static const std::string done = utf8(toString(TaskItem::Status::done));
    return status == TaskItem::Status::open ? open : done;
}

// How a message names a task.
QString nameOf(const std::optional<qint64>& id)
{
    return id ? QStringLiteral("task %1").arg(*id) : QStringLiteral("a new task");
}

// One row of `tasks`, read column by column with the types the schema gives;
// anything else is a BadValue naming the task and the column.
class TaskRow {
public:
    explicit TaskRow(const SQLite::Statement& row) : row_(row) {}
    // `knownDay` is the key the query asked for: rows of that day share its
    // text instead of each decoding a copy.
    TaskRow(const SQLite::Statement& row, const std::string& knownDayUtf8, const QString& knownDay)
        : row_(row)
        , knownDayUtf8_(&knownDayUtf8)
        , knownDay_(&knownDay)
    {
    }

    TaskItem task()
    {
        const SQLite::Column idValue = row_.getColumn(idColumn);
        if (idValue.getType() != SQLITE_INTEGER)
            throw BadValue{QStringLiteral("a task row has no id")};
        id_ = idValue.getInt64();

        return TaskItem{
            .id = id_,
            .day = day(),
            .title = text(titleColumn, "title"),
            .position = integer(positionColumn, "position"),
            .status = status(),
            .createdAt = date(createdAtColumn, "created_at"),
            .completedAt = optional(completedAtColumn, &TaskRow::date, "completed_at"),
            .durationMinutes = withinRange(optional(durationMinutesColumn, &TaskRow::integer, "duration_minutes"),
                                           1, TitleParser::maxMinutes),
            .focusSeconds = std::max<qint64>(integer(focusSecondsColumn, "focus_seconds"), 0),
            .runningSince = optional(runningSinceColumn, &TaskRow::date, "running_since"),
            .scheduledMinute = withinRange(optional(scheduledMinuteColumn, &TaskRow::integer, "scheduled_minute"),
                                           0, lastMinuteOfDay),
            // Any non-zero integer reads as true.
            .timeUpNudged = integer(timeUpNudgedColumn, "time_up_nudged") != 0,
            .scheduledNudged = integer(scheduledNudgedColumn, "scheduled_nudged") != 0,
            .carriedFrom = optional(carriedFromColumn, &TaskRow::text, "carried_from"),
        };
    }

private:
    // A length or a reminder time that typing can never give (a hand edit,
    // a damaged file) reads as none, and banked focus time below zero as
    // none spent: no view then shows a negative or runaway length. The row
    // keeps its value until the day is saved again.
    static std::optional<qint64> withinRange(std::optional<qint64> value, qint64 lowest, qint64 highest)
    {
        if (value && (*value < lowest || *value > highest))
            return std::nullopt;
        return value;
    }

    BadValue unreadable(const char* column, const SQLite::Column& value) const
    {
        if (value.isNull())
            return BadValue{QStringLiteral("%1 has no %2").arg(nameOf(id_), QLatin1String(column))};
        return BadValue{QStringLiteral("%1 has an unreadable %2 \"%3\"")
                            .arg(nameOf(id_), QLatin1String(column), QString::fromUtf8(value.getText()))};
    }

    TaskItem::Status status() const
    {
        const SQLite::Column value = row_.getColumn(statusColumn);
        if (value.getType() == SQLITE_TEXT) {
            const std::string_view text(value.getText(), static_cast<size_t>(value.getBytes()));
            for (const auto status : {TaskItem::Status::open, TaskItem::Status::done}) {
                if (text == storedStatus(status))
                    return status;
            }
        }
        throw BadValue{QStringLiteral("%1 has an unknown status \"%2\"").arg(nameOf(id_), QString::fromUtf8(value.getText()))};
    }

    QString day() const
    {
        const SQLite::Column value = row_.getColumn(dayColumn);
        if (knownDayUtf8_ && value.getType() == SQLITE_TEXT &&
            std::string_view(value.getText(), static_cast<size_t>(value.getBytes())) == *knownDayUtf8_)
            return *knownDay_;
        return text(dayColumn, "day");
    }

    qint64 integer(int index, const char* column) const
    {
        const SQLite::Column value = row_.getColumn(index);
        if (value.getType() != SQLITE_INTEGER)
            throw unreadable(column, value);
        return value.getInt64();
    }

    QString text(int index, const char* column) const
    {
        const SQLite::Column value = row_.getColumn(index);
        if (value.getType() != SQLITE_TEXT)
            throw unreadable(column, value);
        return QString::fromUtf8(value.getText(), value.getBytes());
    }

    QDateTime date(int index, const char* column) const
    {
        const SQLite::Column value = row_.getColumn(index);
        const auto parsed =
            value.getType() == SQLITE_TEXT ? parsedStoredDate(value.getText(), value.getBytes()) : std::nullopt;
        if (!parsed)
            throw unreadable(column, value);
        return *parsed;
    }

    template <typename T>
    std::optional<T> optional(int index, T (TaskRow::*read)(int, const char*) const, const char* column) const
    {
        if (row_.isColumnNull(index))
            return std::nullopt;
        return (this->*read)(index, column);
    }

    const SQLite::Statement& row_;
    const std::string* knownDayUtf8_ = nullptr;
    const QString* knownDay_ = nullptr;
    std::optional<qint64> id_;
};

// Resets a cached statement when its use ends, however it ends, so that it
// holds no read lock and is ready for the next use.
class StatementUse {
public:
    explicit StatementUse(SQLite::Statement& statement) : statement_(statement) { statement_.tryReset(); }
    ~StatementUse() { statement_.tryReset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    SQLite::Statement* operator->() { return &statement_; }
    SQLite::Statement& operator*() { return statement_; }

private:
    SQLite::Statement& statement_;
};

// A task's values in their stored forms, as the day's list places it. They
// outlive the statement that binds them without copying.
struct StoredTask {
    StoredTask(const TaskItem& task, const std::string& day, qint64 position)
        : task(task)
        , day(day)
        , position(position)
        , title(utf8(task.title))
        , createdAt(date(task.createdAt, "created_at"))
        , completedAt(optionalDate(task.completedAt, "completed_at"))
        , runningSince(optionalDate(task.runningSince, "running_since"))
        , carriedFrom(task.carriedFrom ? std::optional(utf8(*task.carriedFrom)) : std::nullopt)
    {
    }

    const TaskItem& task;
    const std::string& day;
    qint64 position;
    std::string title;
    std::string createdAt;
    std::optional<std::string> completedAt;
    std::optional<std::string> runningSince;
    std::optional<std::string> carriedFrom;

private:
    std::string date(const QDateTime& instant, const char* column) const
    {
        auto text = storedDate(instant);
        if (!text)
            throw BadValue{
                QStringLiteral("%1 has a %2 that cannot be stored").arg(nameOf(task.id), QLatin1String(column))};
        return std::move(*text);
    }

    std::optional<std::string> optionalDate(const std::optional<QDateTime>& instant, const char* column) const
    {
        return instant ? std::optional(date(*instant, column)) : std::nullopt;
    }
};

void bindOptional(SQLite::Statement& statement, int index, const std::optional<qint64>& value)
{
    if (value)
        statement.bind(index, static_cast<int64_t>(*value));
    else
        statement.bind(index);
}

void bindOptional(SQLite::Statement& statement, int index, const std::optional<std::string>& value)
{
    if (value)
        statement.bindNoCopy(index, *value);
    else
        statement.bind(index);
}

// Binds every column but `id`, in table order, from `first` on; answers the
// index after the last one bound.
int bindTaskFields(SQLite::Statement& statement, int first, const StoredTask& stored)
{
    const TaskItem& task = stored.task;
    int index = first;
    statement.bindNoCopy(index++, stored.day);
    statement.bindNoCopy(index++, stored.title);
    statement.bind(index++, static_cast<int64_t>(stored.position));
    statement.bindNoCopy(index++, storedStatus(task.status));
    statement.bindNoCopy(index++, stored.createdAt);
    bindOptional(statement, index++, stored.completedAt);
    bindOptional(statement, index++, task.durationMinutes);
    statement.bind(index++, static_cast<int64_t>(task.focusSeconds));
    bindOptional(statement, index++, stored.runningSince);
    bindOptional(statement, index++, task.scheduledMinute);
    statement.bind(index++, task.timeUpNudged ? 1 : 0);
    statement.bind(index++, task.scheduledNudged ? 1 : 0);
    bindOptional(statement, index++, stored.carriedFrom);
    return index;
}

// How many lines of SQLite's check of a damaged file are told.
constexpr qsizetype shownCheckLines = 4;

QString quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

} // namespace

// The one connection and the statements it keeps prepared. Statements are
// declared after the database so that they are finalized before it closes.
struct SQLiteTaskRepository::Connection {
    enum class Access { read, write };

    struct Statements {
        explicit Statements(SQLite::Database& db)
            : tasksOfDay(db, "SELECT " BRINDO_TASK_COLUMNS " FROM tasks WHERE day = ? ORDER BY position")
            , skipsOfDay(db, "SELECT skips_used FROM days WHERE day = ?")
            , openTasksBefore(db, "SELECT " BRINDO_TASK_COLUMNS " FROM tasks "
                                  "WHERE day < ? AND status = ? AND carried_from IS NULL ORDER BY day, position")
            , tasksAfter(db, "SELECT " BRINDO_TASK_COLUMNS " FROM tasks WHERE day > ? ORDER BY day, position")
            , latestTaskDayBefore(db, "SELECT max(day) FROM tasks WHERE day < ?")
            , deleteTasksBefore(db, "DELETE FROM tasks WHERE day < ?")
            , deleteDaysBefore(db, "DELETE FROM days WHERE day < ?")
            , selectSetting(db, "SELECT value FROM settings WHERE key = ?")
            , upsertSetting(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            , deleteSetting(db, "DELETE FROM settings WHERE key = ?")
            // The kept ids arrive as one bound JSON array of integers.
            , deleteTasksNotKept(db, "DELETE FROM tasks WHERE day = ? AND id NOT IN (SELECT value FROM json_each(?))")
            , updateTask(db, "UPDATE tasks SET day = ?, title = ?, position = ?, status = ?, created_at = ?, "
                             "completed_at = ?, duration_minutes = ?, focus_seconds = ?, running_since = ?, "
                             "scheduled_minute = ?, time_up_nudged = ?, scheduled_nudged = ?, carried_from = ? "
                             "WHERE id = ?")
            , insertTask(db, "INSERT INTO tasks (" BRINDO_TASK_COLUMNS ") "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            , upsertDay(db, "INSERT INTO days (day, skips_used) VALUES (?, ?)\n"
                            "ON CONFLICT(day) DO UPDATE SET skips_used = excluded.skips_used")
        {
        }

        SQLite::Statement tasksOfDay;
        SQLite::Statement skipsOfDay;
        SQLite::Statement openTasksBefore;
        SQLite::Statement tasksAfter;
        SQLite::Statement latestTaskDayBefore;
        SQLite::Statement deleteTasksBefore;
        SQLite::Statement deleteDaysBefore;
        SQLite::Statement selectSetting;
        SQLite::Statement upsertSetting;
        SQLite::Statement deleteSetting;
        SQLite::Statement deleteTasksNotKept;
        SQLite::Statement updateTask;
        SQLite::Statement insertTask;
        SQLite::Statement upsertDay;
    };

    // Every failure on the way, whatever its cause, leaves as a StorageError
    // that says the database could not be opened, so the launch can tell the user.
    Connection(const QByteArray& sqlitePath, QString shownName, int busyTimeoutMilliseconds)
        : name(std::move(shownName))
        , db(opened(sqlitePath, name, busyTimeoutMilliseconds))
    {
        configure();
        migrate();
        prepareStatements();
        checkWritable();
    }

    // A saved change must survive a power cut: the rollback journal (SQLite's
    // default, so the file stands alone at rest and works on network homes)
    // with a full sync at every commit. A save costs a few milliseconds on a
    // disk, well within one user action. Per connection; nothing is written,
    // but the schema is read, which waits on another program's lock as every
    // later statement does (see opened).
    void configure()
    {
        try {
            db.exec("PRAGMA synchronous = FULL");
        } catch (const SQLite::Exception& error) {
            throw StorageError::fromSQLite(error, openAction());
        }
    }

    QString openAction() const { return QStringLiteral("open %1").arg(name); }

    // The statements name every table and column the operations use: a file
    // whose tables lack one that its recorded changes promise (a dropped
    // table, a column gone) is damaged, and is refused here rather than at
    // the first read.
    void prepareStatements()
    {
        try {
            statements.emplace(db);
        } catch (const SQLite::Exception& error) {
            StorageError failure = StorageError::fromSQLite(error, openAction());
            if (failure.kind() != StorageError::Kind::database)
                throw failure;
            throw StorageError(StorageError::Kind::notADatabase,
                               QStringLiteral("could not %1: the file is not a brindo database or it is damaged "
                                              "(SQLite: %2)")
                                   .arg(openAction(), QString::fromUtf8(error.what())),
                               failure.sqliteCode());
        }
    }

    // SQLite opens a file it may not write for reading only, without a word,
    // and a folder where it cannot make its journal shows only at the first
    // change: every later change would then be lost. One write, taken back
    // at once, finds both now. It rewrites a header field with its own value,
    // which makes the journal as any change would.
    void checkWritable()
    {
        try {
            SQLite::Transaction probe(db, SQLite::TransactionBehavior::IMMEDIATE);
            const int version = db.execAndGet("PRAGMA user_version").getInt();
            db.exec("PRAGMA user_version = " + std::to_string(version));
            // Rolled back when the probe goes out of scope.
        } catch (const SQLite::Exception& error) {
            StorageError failure = StorageError::fromSQLite(error, openAction(), systemErrno());
            // A writer that held the file past the wait can be written to
            // once it is gone; a full disk is full whatever the folder allows.
            if (failure.kind() == StorageError::Kind::diskFull || failure.kind() == StorageError::Kind::busy)
                throw failure;
            throw StorageError(StorageError::Kind::readOnly,
                               QStringLiteral("could not %1: the database or its folder cannot be written (SQLite: %2)")
                                   .arg(openAction(), QString::fromUtf8(error.what())),
                               failure.sqliteCode());
        }
    }

    // The connection is used from one thread only, one call at a time, so it
    // goes without SQLite's lock around every call: a save's read back makes
    // some seven hundred of them. Another program may hold the file for a
    // while (a backup tool, an editor in a transaction): the wait for it is
    // set before the first statement, which already reads the file, so that
    // every lock is waited out alike, a reader's and a writer's.
    static SQLite::Database opened(const QByteArray& sqlitePath, const QString& name, int busyTimeoutMilliseconds)
    {
        try {
            return SQLite::Database(sqlitePath.constData(),
                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                    busyTimeoutMilliseconds);
        } catch (const SQLite::Exception& error) {
            throw openFailure(error, sqlitePath, name);
        }
    }

    // SQLite says "unable to open database file" whatever stands in the way;
    // what is at the path tells the user what to do about it: a folder there
    // is to be moved away, and a file or folder that refuses this user calls
    // for its permissions rather than for a look at the path.
    static StorageError openFailure(const SQLite::Exception& error, const QByteArray& sqlitePath, const QString& name)
    {
        const QString action = QStringLiteral("open %1").arg(name);
        StorageError failure = StorageError::fromSQLite(error, action);
        if ((failure.sqliteCode() & 0xff) != SQLITE_CANTOPEN)
            return failure;
        const auto refused = [&](const char* what) {
            return StorageError(StorageError::Kind::readOnly,
                                QStringLiteral("could not %1: %2 (SQLite: %3)")
                                    .arg(action, QLatin1String(what), QString::fromUtf8(error.what())),
                                failure.sqliteCode());
        };
        const auto deniedBy = [](int code) { return code == EACCES || code == EPERM || code == EROFS; };

        struct stat status {};
        const int found = ::stat(sqlitePath.constData(), &status) == 0 ? 0 : errno;
        if (found == 0 && S_ISDIR(status.st_mode))
            return StorageError(StorageError::Kind::folderInTheWay,
                                QStringLiteral("could not %1: it is a folder").arg(action), failure.sqliteCode());
        // Asked as this process is, with its effective rights.
        const auto denied = [&](const QByteArray& path, int mode) {
            return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) != 0 && deniedBy(errno);
        };
        if (found == 0)
            return denied(sqlitePath, R_OK) ? refused("the file cannot be read") : failure;
        if (deniedBy(found))
            return refused("its folder cannot be read");
        // Nothing there yet, and SQLite could not make it.
        if (found == ENOENT && denied(QFile::encodeName(QFileInfo(QFile::decodeName(sqlitePath)).absolutePath()), W_OK))
            return refused("its folder cannot be written");
        return failure;
    }

    // The errno behind the last failed I/O: SQLite's own record, else the one
    // the database file kept (SQLite may have made other calls since).
    int systemErrno() const
    {
        int code = sqlite3_system_errno(db.getHandle());
        if (code == 0)
            sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_LAST_ERRNO, &code);
        return code;
    }

    // Runs `work` in one transaction that commits when it returns and rolls
    // back when it throws; every failure leaves as a StorageError that says
    // it was doing what `action()` tells, which is asked only then.
    template <typename Action, typename Work>
    auto transact(Access access, Action&& action, Work&& work) -> std::invoke_result_t<Work>
    {
        const auto behavior =
            access == Access::write ? SQLite::TransactionBehavior::IMMEDIATE : SQLite::TransactionBehavior::DEFERRED;
        try {
            SQLite::Transaction transaction(db, behavior);
            // Failures become StorageErrors here, before the transaction rolls
            // back, so that the errno of a failed write is still SQLite's.
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
                    work();
                    transaction.commit();
                } else {
                    auto result = work();
                    transaction.commit();
                    return result;
                }
            } catch (const SQLite::Exception& error) {
                throw StorageError::fromSQLite(error, action(), systemErrno());
            } catch (const BadValue& bad) {
                throw StorageError(StorageError::Kind::invalidValue,
                                   QStringLiteral("could not %1: %2").arg(action(), bad.problem));
            }
        } catch (const SQLite::Exception& error) {
            // The transaction could not even begin.
            throw StorageError::fromSQLite(error, action(), systemErrno());
        }
    }

    // Applies the changes the file lacks, oldest first, each in its own
    // transaction with its identifier. The first statement reads the file, so
    // a file that is not a database fails before anything is written.
    void migrate()
    {
        const QString action = openAction();
        QStringList applied;
        transact(Access::read, [&] { return action; }, [&] {
            checkPages(action);
            SQLite::Statement hasTable(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
            hasTable.bind(1, migrationTable);
            if (!hasTable.executeStep() || hasTable.getColumn(0).getInt64() == 0)
                return;
            SQLite::Statement identifiers(db, std::string("SELECT identifier FROM ") + migrationTable);
            while (identifiers.executeStep())
                applied << QString::fromUtf8(identifiers.getColumn(0).getText());
        });

        const QStringList& known = migrationIdentifiers();
        for (const QString& identifier : std::as_const(applied)) {
            if (!known.contains(identifier))
                throw StorageError(StorageError::Kind::newerSchema,
                                   QStringLiteral("could not %1: a newer version of brindo has changed it (change %2), "
                                                  "so this version leaves it untouched")
                                       .arg(action, quoted(identifier)));
        }

        for (const Migration& migration : migrations()) {
            const QString identifier = QString::fromUtf8(migration.identifier);
            if (applied.contains(identifier))
                continue;
            const auto action = [&] {
                return QStringLiteral("update %1 with change %2").arg(name, quoted(identifier));
            };
            transact(Access::write, action, [&] {
                db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + migrationTable +
                        " (identifier TEXT NOT NULL PRIMARY KEY)");
                for (const char* statement : migration.statements)
                    db.exec(statement);
                SQLite::Statement record(db, std::string("INSERT INTO ") + migrationTable + " (identifier) VALUES (?)");
                record.bind(1, migration.identifier);
                record.exec();
            });
        }
    }

    // A damaged page (a zeroed index, say) would otherwise go unnoticed until
    // a read or write meets it, and then settings read as absent and every
    // change fails. A quick check of a week of tasks costs little.
    // A file damaged throughout yields a line for each of up to a hundred
    // problems: only the first few are told, with the count of the rest, so
    // that the alert still fits the screen.
    void checkPages(const QString& action)
    {
        SQLite::Statement check(db, "PRAGMA quick_check");
        QStringList lines;
        try {
            while (check.executeStep())
                lines += QString::fromStdString(check.getColumn(0).getString()).split(QLatin1Char('\n'));
        } catch (const SQLite::Exception&) {
            // The check can stumble on the damage it reports: what it found
            // by then says what is wrong.
            if (lines.isEmpty())
                throw;
        }
        if (lines.isEmpty() || lines == QStringList{QStringLiteral("ok")})
            return;
        QString verdict = lines.mid(0, shownCheckLines).join(QLatin1Char('\n'));
        if (const qsizetype more = lines.size() - shownCheckLines; more > 0)
            verdict += more == 1 ? QStringLiteral("\nand 1 more line")
                                 : QStringLiteral("\nand %1 more lines").arg(more);
        throw StorageError(StorageError::Kind::notADatabase,
                           QStringLiteral("could not %1: the file is not a brindo database or it is damaged "
                                          "(SQLite: %2)")
                               .arg(action, verdict),
                           SQLITE_CORRUPT);
    }

    // The day's tasks by position and its skip count, inside the caller's transaction.
    DayState fetchDay(const QString& key)
    {
        DayState day{.day = key};
        const std::string keyText = utf8(key);
        {
            StatementUse tasks(statements->tasksOfDay);
            tasks->bindNoCopy(1, keyText);
            while (tasks->executeStep())
                day.tasks.append(TaskRow(*tasks, keyText, key).task());
        }
        {
            StatementUse skips(statements->skipsOfDay);
            skips->bindNoCopy(1, keyText);
            if (skips->executeStep()) {
                const SQLite::Column value = skips->getColumn(0);
                if (value.getType() != SQLITE_INTEGER)
                    throw BadValue{QStringLiteral("the day has an unreadable skips_used \"%1\"")
                                       .arg(QString::fromUtf8(value.getText()))};
                day.skipsUsed = value.getInt64();
            }
        }
        return day;
    }

    // Writes one task: its own row when it has an id (recreated under that id
    // when gone), else a new row with a new id.
    void writeTask(const StoredTask& stored)
    {
        const std::optional<qint64>& id = stored.task.id;
        if (id) {
            StatementUse update(statements->updateTask);
            const int idIndex = bindTaskFields(*update, 1, stored);
            update->bind(idIndex, static_cast<int64_t>(*id));
            if (update->exec() > 0)
                return;
        }
        StatementUse insert(statements->insertTask);
        bindOptional(*insert, 1, id);
        bindTaskFields(*insert, 2, stored);
        insert->exec();
    }

    QString name; // how messages name the database
    SQLite::Database db;
    std::optional<Statements> statements;
};

const QStringList& SQLiteTaskRepository::migrationIdentifiers()
{
    static const QStringList identifiers = [] {
        QStringList all;
        for (const Migration& migration : migrations())
            all << QString::fromUtf8(migration.identifier);
        return all;
    }();
    return identifiers;
}

SQLiteTaskRepository::SQLiteTaskRepository(const QByteArray& sqlitePath, const QString& shownName,
                                           int busyTimeoutMilliseconds)
    : dbQueue_(std::make_unique<Connection>(sqlitePath, shownName, busyTimeoutMilliseconds))
{
}

SQLiteTaskRepository::SQLiteTaskRepository(const QString& fileURL, int busyTimeoutMilliseconds)
    : SQLiteTaskRepository(
          [&] {
              // An absolute path: SQLite here reads names that begin with
              // "file:" as URIs, and ours is always a plain path.
              const QFileInfo file(fileURL);
              FileManager().createFolder(file.absolutePath());
              return QFile::encodeName(file.absoluteFilePath());
          }(),
          QFileInfo(fileURL).absoluteFilePath(), busyTimeoutMilliseconds)
{
}

std::unique_ptr<SQLiteTaskRepository> SQLiteTaskRepository::inMemory()
{
    return std::unique_ptr<SQLiteTaskRepository>(
        new SQLiteTaskRepository(QByteArrayLiteral(":memory:"), QStringLiteral("the database in memory"),
                                 defaultBusyTimeoutMilliseconds));
}

QString SQLiteTaskRepository::defaultFileURL()
{
    const QString applicationSupport = DataFolder::applicationSupport();
    FileManager fileManager;
    DataFolder::moveLegacyData(applicationSupport, fileManager);
    return DataFolder::databaseFile(applicationSupport);
}

SQLiteTaskRepository::~SQLiteTaskRepository() = default;

DayState SQLiteTaskRepository::loadDay(const QString& day)
{
    const auto action = [&] { return QStringLiteral("read the day %1").arg(day); };
    return dbQueue_->transact(Connection::Access::read, action, [&] { return dbQueue_->fetchDay(day); });
}

QList<TaskItem> SQLiteTaskRepository::openTasks(const QString& before)
{
    const auto action = [&] { return QStringLiteral("read the open tasks before %1").arg(before); };
    return dbQueue_->transact(Connection::Access::read, action, [&] {
        QList<TaskItem> found;
        StatementUse query(dbQueue_->statements->openTasksBefore);
        query->bind(1, utf8(before));
        query->bindNoCopy(2, storedStatus(TaskItem::Status::open));
        while (query->executeStep())
            found.append(TaskRow(*query).task());
        return found;
    });
}

QList<TaskItem> SQLiteTaskRepository::tasksAfter(const QString& day)
{
    const auto action = [&] { return QStringLiteral("read the tasks after %1").arg(day); };
    return dbQueue_->transact(Connection::Access::read, action, [&] {
        QList<TaskItem> found;
        StatementUse query(dbQueue_->statements->tasksAfter);
        query->bind(1, utf8(day));
        while (query->executeStep())
            found.append(TaskRow(*query).task());
        return found;
    });
}

std::optional<QString> SQLiteTaskRepository::latestDayWithTasks(const QString& before)
{
    const auto action = [&] { return QStringLiteral("read the days before %1").arg(before); };
    return dbQueue_->transact(Connection::Access::read, action,
                              [&]() -> std::optional<QString> {
                                  StatementUse query(dbQueue_->statements->latestTaskDayBefore);
                                  query->bind(1, utf8(before));
                                  if (!query->executeStep() || query->isColumnNull(0))
                                      return std::nullopt;
                                  const SQLite::Column value = query->getColumn(0);
                                  if (value.getType() != SQLITE_TEXT)
                                      throw BadValue{QStringLiteral("a task has an unreadable day")};
                                  return QString::fromUtf8(value.getText(), value.getBytes());
                              });
}

void SQLiteTaskRepository::deleteDays(const QString& before)
{
    const auto action = [&] { return QStringLiteral("delete the days before %1").arg(before); };
    dbQueue_->transact(Connection::Access::write, action, [&] {
        const std::string key = utf8(before);
        {
            StatementUse tasks(dbQueue_->statements->deleteTasksBefore);
            tasks->bind(1, key);
            tasks->exec();
        }
        StatementUse days(dbQueue_->statements->deleteDaysBefore);
        days->bind(1, key);
        days->exec();
    });
}

std::optional<QString> SQLiteTaskRepository::setting(const QString& key)
{
    const auto action = [&] { return QStringLiteral("read the setting %1").arg(quoted(key)); };
    return dbQueue_->transact(Connection::Access::read, action,
                              [&]() -> std::optional<QString> {
                                  StatementUse query(dbQueue_->statements->selectSetting);
                                  query->bind(1, utf8(key));
                                  if (!query->executeStep())
                                      return std::nullopt;
                                  const SQLite::Column value = query->getColumn(0);
                                  if (value.getType() != SQLITE_TEXT)
                                      throw BadValue{QStringLiteral("its value is not a text")};
                                  return QString::fromUtf8(value.getText(), value.getBytes());
                              });
}

void SQLiteTaskRepository::setSetting(const QString& key, const std::optional<QString>& to)
{
    const auto action = [&] { return QStringLiteral("save the setting %1").arg(quoted(key)); };
    dbQueue_->transact(Connection::Access::write, action, [&] {
        if (to) {
            StatementUse upsert(dbQueue_->statements->upsertSetting);
            upsert->bind(1, utf8(key));
            upsert->bind(2, utf8(*to));
            upsert->exec();
        } else {
            StatementUse remove(dbQueue_->statements->deleteSetting);
            remove->bind(1, utf8(key));
            remove->exec();
        }
    });
}

DayState SQLiteTaskRepository::saveDay(const DayState& day)
{
    const auto action = [&] { return QStringLiteral("save the day %1").arg(day.day); };
    return dbQueue_->transact(Connection::Access::write, action, [&] {
        const std::string key = utf8(day.day);

        std::string keptIDs = "[";
        for (const TaskItem& task : day.tasks) {
            if (task.id) {
                if (keptIDs.size() > 1)
                    keptIDs += ',';
                keptIDs += std::to_string(*task.id);
            }
        }
        keptIDs += ']';
        {
            StatementUse remove(dbQueue_->statements->deleteTasksNotKept);
            remove->bind(1, key);
            remove->bind(2, keptIDs);
            remove->exec();
        }

        // Each task is written under this day's key at its place in the list.
        for (qsizetype index = 0; index < day.tasks.size(); ++index)
            dbQueue_->writeTask(StoredTask(day.tasks[index], key, index));

        {
            StatementUse upsert(dbQueue_->statements->upsertDay);
            upsert->bind(1, key);
            upsert->bind(2, static_cast<int64_t>(day.skipsUsed));
            upsert->exec();
        }

        return dbQueue_->fetchDay(day.day);
    });
}

} // namespace brindo

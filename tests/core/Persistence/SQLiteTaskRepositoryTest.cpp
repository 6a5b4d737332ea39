#include "core/Persistence/SQLiteTaskRepository.h"

#include "core/Model/DayFixtures.h"
#include "core/Persistence/DatabaseFixtures.h"
#include "core/Persistence/StorageError.h"
#include "support/QtPrinters.h"

#include <SQLiteCpp/Statement.h>

#include <QTimeZone>

#include <limits>

#include <gtest/gtest.h>

namespace brindo {
namespace {

using namespace fixtures;

// Day keys are plain YYYY-MM-DD strings. This one lies two days before the fixtures' today, which
// the assertions below show as 2024-03-10.
const QString twoDaysAgo = QStringLiteral("2024-03-08");
// A day one after today, used as a later day in the tasksAfter and latestDayWithTasks checks.
const QString tomorrowKey = QStringLiteral("2024-03-11");

// Builds a DayState for any key. The tasks are moved in, and skipsUsed defaults to 0, so most
// tests pass only a key and a list.
DayState dayNamed(const QString& key, QList<TaskItem> tasks, qint64 skipsUsed = 0)
{
    return DayState{.day = key, .tasks = std::move(tasks), .skipsUsed = skipsUsed};
}

// Returns ids in list order, with -1 for a task that has none yet, so a whole list can be compared
// in one expectation.
QList<qint64> idsOf(const DayState& day)
{
    QList<qint64> ids;
    for (const TaskItem& task : day.tasks)
        ids << task.id.value_or(-1);
    return ids;
}

// Steps through every row and keeps only the first column as text. An aggregate such as
// group_concat therefore yields a one-element vector, and no rows yield an empty one.
std::vector<std::string> column(const SQLite::Database& db, const std::string& query)
{
    std::vector<std::string> values;
    SQLite::Statement statement(db, query);
    while (statement.executeStep())
        values.push_back(statement.getColumn(0).getString());
    return values;
}

struct ColumnShape {
    std::string name;
    std::string type;
    bool notNull;
    std::string defaultValue;
    bool primaryKey;

    // The defaulted equality compares all five fields, so a whole table shape can be checked with
    // one EXPECT_EQ.
    bool operator==(const ColumnShape&) const = default;
};

// Gives gtest a readable line per column on a mismatch, for example "focus_seconds INTEGER NOT
// NULL DEFAULT '0'". It is found by argument-dependent lookup beside ColumnShape.
void PrintTo(const ColumnShape& shape, std::ostream* out)
{
    *out << shape.name << ' ' << shape.type << (shape.notNull ? " NOT NULL" : "") << " DEFAULT '"
         << shape.defaultValue << '\'' << (shape.primaryKey ? " PK" : "");
}

std::vector<ColumnShape> shapeOf(const SQLite::Database& db, const std::string& table)
{
    std::vector<ColumnShape> shapes;
    SQLite::Statement info(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    info.bind(1, table);
    while (info.executeStep()) {
        shapes.push_back({info.getColumn(0).getString(), info.getColumn(1).getString(),
                          info.getColumn(2).getInt() != 0, info.getColumn(3).getString(),
                          info.getColumn(4).getInt() != 0});
    }
    return shapes;
}

// A new file must come out with exactly these three tables, the day-and-position index,
// AUTOINCREMENT ids and the status check. All four migrations must be recorded even though there
// was nothing to upgrade.
TEST(SQLiteTaskRepository, freshFileGetsTheSchemaAndRecordsEveryChange)
{
    DatabaseFile file;
    file.open();
    const SQLite::Database db = file.raw();

    // Every column after completed_at is nullable or defaults to 0, so rows written before those
    // columns existed still satisfy the schema.
    EXPECT_EQ(shapeOf(db, "tasks"), (std::vector<ColumnShape>{
                                        {"id", "INTEGER", false, "", true},
                                        {"day", "TEXT", true, "", false},
                                        {"title", "TEXT", true, "", false},
                                        {"position", "INTEGER", true, "", false},
                                        {"status", "TEXT", true, "", false},
                                        {"created_at", "TEXT", true, "", false},
                                        {"completed_at", "TEXT", false, "", false},
                                        {"duration_minutes", "INTEGER", false, "", false},
                                        {"focus_seconds", "INTEGER", true, "0", false},
                                        {"running_since", "TEXT", false, "", false},
                                        {"scheduled_minute", "INTEGER", false, "", false},
                                        {"time_up_nudged", "BOOLEAN", true, "0", false},
                                        {"scheduled_nudged", "BOOLEAN", true, "0", false},
                                        {"carried_from", "TEXT", false, "", false},
                                    }));
    EXPECT_EQ(shapeOf(db, "days"), (std::vector<ColumnShape>{{"day", "TEXT", false, "", true},
                                                             {"skips_used", "INTEGER", true, "0", false}}));
    EXPECT_EQ(shapeOf(db, "settings"), (std::vector<ColumnShape>{{"key", "TEXT", false, "", true},
                                                                 {"value", "TEXT", true, "", false}}));
    EXPECT_EQ(column(db, "SELECT group_concat(name) FROM pragma_index_info('index_tasks_on_day_position')"),
              std::vector<std::string>{"day,position"});
    // AUTOINCREMENT keeps ids from being reused after the highest row is deleted, which
    // idsAreNeverReusedEvenAfterTheHighestRowWasDeleted relies on.
    EXPECT_EQ(column(db, "SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name = 'tasks'"),
              std::vector<std::string>{"1"});
    // The CHECK clause is matched with LIKE against the stored CREATE statement. Inside the SQL
    // literal each quote is doubled.
    EXPECT_EQ(column(db, "SELECT sql LIKE '%CHECK (status IN (''open'', ''done''))%' FROM sqlite_master "
                         "WHERE name = 'tasks'"),
              std::vector<std::string>{"1"});
    // Ordering by rowid gives the order in which the migrations were recorded, so their sequence
    // is pinned as well as their names.
    EXPECT_EQ(column(db, std::string("SELECT identifier FROM ") + SQLiteTaskRepository::migrationTable + " ORDER BY rowid"),
              (std::vector<std::string>{"v1", "v2-timers", "v3-nudges", "v4-carry-over"}));
}

// A second open and load must not migrate or write anything. The file's bytes are compared whole,
// before and after.
TEST(SQLiteTaskRepository, reopeningAnUpToDateFileChangesNothing)
{
    DatabaseFile file;
    file.open()->saveDay(dayOf({openTask(1, "kept")}));
    const QByteArray before = file.bytes();
    const DayState loaded = file.open()->loadDay(today);
    EXPECT_EQ(file.bytes(), before);
    EXPECT_EQ(titles(loaded), QStringList{"kept"});
}

// A file as an older brindo left it: the schema up to `applied`, one task.
void writeOlderFile(const DatabaseFile& file, const QStringList& applied)
{
    // Builds the v1 tables by hand, and adds the three timer columns only when v2-timers is
    // listed. Only those two steps change the schema here.
    SQLite::Database db = file.raw();
    db.exec("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, day TEXT NOT NULL, title TEXT NOT NULL, "
            "position INTEGER NOT NULL, status TEXT NOT NULL CHECK (status IN ('open', 'done')), "
            "created_at TEXT NOT NULL, completed_at TEXT)");
    db.exec("CREATE INDEX index_tasks_on_day_position ON tasks (day, position)");
    db.exec("CREATE TABLE days (day TEXT PRIMARY KEY, skips_used INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    if (applied.contains("v2-timers")) {
        db.exec("ALTER TABLE tasks ADD COLUMN duration_minutes INTEGER");
        db.exec("ALTER TABLE tasks ADD COLUMN focus_seconds INTEGER NOT NULL DEFAULT 0");
        db.exec("ALTER TABLE tasks ADD COLUMN running_since TEXT");
    }
    // The migration table and its records are written before the sample rows, so those rows
    // predate every later column.
    db.exec(std::string("CREATE TABLE ") + SQLiteTaskRepository::migrationTable +
            " (identifier TEXT NOT NULL PRIMARY KEY)");
    for (const QString& identifier : applied) {
        SQLite::Statement record(db, std::string("INSERT INTO ") + SQLiteTaskRepository::migrationTable +
                                         " (identifier) VALUES (?)");
        record.bind(1, identifier.toStdString());
        record.exec();
    }
    // One done task and a days row with two skips used. After the upgrade both must read back
    // unchanged, with the added columns at their defaults.
    db.exec("INSERT INTO tasks (day, title, position, status, created_at, completed_at) "
            "VALUES ('2024-03-10', 'old', 0, 'done', '2024-03-10 09:00:00.000', '2024-03-10 10:00:00.000')");
    db.exec("INSERT INTO days (day, skips_used) VALUES ('2024-03-10', 2)");
}

TEST(SQLiteTaskRepository, olderFilesGainTheLaterColumnsWithTheirDefaults)
{
    // Both starting points run: a v1 file must gain every later migration, and a v2 file must gain
    // v3 and v4. The trace names the case that failed.
    for (const QStringList& applied : {QStringList{"v1"}, QStringList{"v1", "v2-timers"}}) {
        SCOPED_TRACE(applied.join(',').toStdString());
        DatabaseFile file;
        writeOlderFile(file, applied);

        const DayState loaded = file.open()->loadDay(today);

        // The row inserted above has id 1 and position 0, so the expectation is set to match. The
        // days row supplies the 2 skips.
        TaskItem expected = doneTask(1, "old", at(10));
        expected.position = 0;
        EXPECT_EQ(loaded, dayNamed(today, {expected}, 2));
        EXPECT_EQ(column(file.raw(), std::string("SELECT identifier FROM ") + SQLiteTaskRepository::migrationTable +
                                         " ORDER BY rowid"),
                  (std::vector<std::string>{"v1", "v2-timers", "v3-nudges", "v4-carry-over"}));
    }
}

// A key with no rows loads as an empty day with no skips, and loading must not create a days row
// as a side effect.
TEST(SQLiteTaskRepository, aDayNeverSavedLoadsEmptyAndWritesNothing)
{
    DatabaseFile file;
    auto repository = file.open();
    EXPECT_EQ(repository->loadDay(today), dayNamed(today, {}));
    EXPECT_EQ(file.number("SELECT count(*) FROM days"), 0);
}

// Positions come from list order, not from what a task carries: second arrives with 7 and is saved
// at 1. New ids 1 and 2 are also handed out in list order.
TEST(SQLiteTaskRepository, savingGivesNewTasksIdsAndNumbersPositionsInListOrder)
{
    auto repository = SQLiteTaskRepository::inMemory();
    TaskItem second = unsavedTask("second");
    second.position = 7;
    const DayState saved = repository->saveDay(dayNamed(today, {unsavedTask("first"), second}, 1));

    EXPECT_EQ(idsOf(saved), (QList<qint64>{1, 2}));
    EXPECT_EQ(saved.tasks[1].position, 1);
    EXPECT_EQ(saved.skipsUsed, 1);
    // The returned state must equal a fresh load, so callers can keep working with what saveDay
    // gave back.
    EXPECT_EQ(repository->loadDay(today), saved);
}

// Trace: a, b and c get ids 1, 2 and 3. Dropping c deletes row 3, and the new d then gets 4, not
// 3, because the sequence keeps the highest id ever given.
TEST(SQLiteTaskRepository, idsAreNeverReusedEvenAfterTheHighestRowWasDeleted)
{
    auto repository = SQLiteTaskRepository::inMemory();
    DayState saved = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b"), unsavedTask("c")}));
    saved.tasks.removeLast();
    saved = repository->saveDay(saved);
    saved.tasks.append(unsavedTask("d"));

    EXPECT_EQ(idsOf(repository->saveDay(saved)), (QList<qint64>{1, 2, 4}));
}

// Saving a list without b deletes b's row. Saving the old list again reinserts b under id 2, not a
// fresh id, so the whole earlier state comes back equal.
TEST(SQLiteTaskRepository, aDroppedTaskLosesItsRowAndComesBackUnderItsIdWhenTheOldListIsSaved)
{
    auto repository = SQLiteTaskRepository::inMemory();
    const DayState before = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b"), unsavedTask("c")}));
    DayState without = before;
    without.tasks.removeAt(1);
    EXPECT_EQ(titles(repository->saveDay(without)), (QStringList{"a", "c"}));

    EXPECT_EQ(repository->saveDay(before), before);
    EXPECT_EQ(repository->loadDay(today), before);
}

// An empty list removes only today's task rows. The skip count of 2 is still returned, and
// yesterday's task is untouched.
TEST(SQLiteTaskRepository, anEmptyListDeletesTheDaysRowsAndKeepsItsSkips)
{
    DatabaseFile file;
    auto repository = file.open();
    repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b")}));
    repository->saveDay(dayNamed(yesterday, {unsavedTask("other day", yesterday)}));

    EXPECT_EQ(repository->saveDay(dayNamed(today, {}, 2)), dayNamed(today, {}, 2));
    EXPECT_EQ(file.number("SELECT count(*) FROM tasks WHERE day = '2024-03-10'"), 0);
    EXPECT_EQ(titles(repository->loadDay(yesterday)), QStringList{"other day"});
}

// The carried task keeps id 2, and its row is updated in place to today's day. The new task takes
// id 3 even though it comes first in the list. The moved row disappears from yesterday's list.
TEST(SQLiteTaskRepository, aTaskWithAnotherDaysIdMovesThatRowIntoTheSavedDay)
{
    auto repository = SQLiteTaskRepository::inMemory();
    const DayState earlier = repository->saveDay(dayNamed(yesterday, {unsavedTask("stays", yesterday),
                                                                       unsavedTask("moves", yesterday)}));
    TaskItem carried = earlier.tasks[1];
    carried.carriedFrom = yesterday;

    const DayState saved = repository->saveDay(dayNamed(today, {unsavedTask("new"), carried}));

    EXPECT_EQ(idsOf(saved), (QList<qint64>{3, 2}));
    EXPECT_EQ(saved.tasks[1].day, today);
    EXPECT_EQ(saved.tasks[1].carriedFrom, yesterday);
    EXPECT_EQ(titles(repository->loadDay(yesterday)), QStringList{"stays"});
}

// Saving an unchanged saved day must update rows in place. The ids stay the same and
// sqlite_sequence stays at 2, so no row was deleted and reinserted.
TEST(SQLiteTaskRepository, savingTheReturnedDayAgainKeepsEveryRow)
{
    DatabaseFile file;
    auto repository = file.open();
    const DayState saved = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b")}));
    const auto rowIDs = [&] { return column(file.raw(), "SELECT group_concat(id) FROM tasks"); };
    const auto idsBefore = rowIDs();

    EXPECT_EQ(repository->saveDay(saved), saved);
    EXPECT_EQ(rowIDs(), idsBefore);
    EXPECT_EQ(file.number("SELECT seq FROM sqlite_sequence WHERE name = 'tasks'"), 2);
}

// After c is moved to the front and the day is saved, positions are renumbered, so a later load
// also sorts c, a, b.
TEST(SQLiteTaskRepository, aNewOrderIsStoredAsPositions)
{
    auto repository = SQLiteTaskRepository::inMemory();
    DayState saved = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b"), unsavedTask("c")}));
    saved.tasks.move(2, 0);

    EXPECT_EQ(titles(repository->saveDay(saved)), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(titles(repository->loadDay(today)), (QStringList{"c", "a", "b"}));
}

// Round-trips every TaskItem field, then inspects the raw row. Instants are stored as UTC text
// with milliseconds: 10:30:15.123 in Berlin (UTC+1 on that date) is stored as 09:30:15.123.
TEST(SQLiteTaskRepository, everyFieldIsStoredInItsFormAndReadsBack)
{
    DatabaseFile file;
    auto repository = file.open();
    const QDateTime inBerlin(QDate(2024, 3, 10), QTime(10, 30, 15, 123), QTimeZone("Europe/Berlin"));
    TaskItem full = unsavedTask("full ü");
    full.status = TaskItem::Status::done;
    full.createdAt = inBerlin;
    full.completedAt = at(11);
    full.durationMinutes = 25;
    full.focusSeconds = 300;
    full.runningSince = at(10, 5);
    full.scheduledMinute = 900;
    full.timeUpNudged = true;
    full.scheduledNudged = true;
    full.carriedFrom = yesterday;

    const DayState saved = repository->saveDay(dayNamed(today, {full}));
    // saveDay assigns id 1, the only field expected to differ from the task passed in.
    full.id = 1;
    EXPECT_EQ(saved.tasks.first(), full);

    SQLite::Database db = file.raw();
    SQLite::Statement row(db, "SELECT created_at, completed_at, running_since, status, time_up_nudged, "
                              "typeof(time_up_nudged), carried_from FROM tasks");
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn(0).getString(), "2024-03-10 09:30:15.123");
    EXPECT_EQ(row.getColumn(1).getString(), "2024-03-10 11:00:00.000");
    EXPECT_EQ(row.getColumn(2).getString(), "2024-03-10 10:05:00.000");
    EXPECT_EQ(row.getColumn(3).getString(), "done");
    // Flags are stored as the integer 1, and typeof shows they are integers, not text.
    EXPECT_EQ(row.getColumn(4).getInt(), 1);
    EXPECT_EQ(row.getColumn(5).getString(), "integer");
    EXPECT_EQ(row.getColumn(6).getString(), "2024-03-09");
}

// Covers an instant just before the epoch, a leap day, one millisecond past midnight and both ends
// of the four-digit year range. Each must be stored as fixed-width text and read back as the same
// instant.
TEST(SQLiteTaskRepository, instantsKeepTheirStoredFormAcrossTheCalendar)
{
    const std::pair<QDateTime, const char*> cases[] = {
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "1969-12-31 23:59:59.999"},
        {QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC), "2000-02-29 12:00:00.000"},
        {QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0, 1), Qt::UTC), "2024-03-01 00:00:00.001"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01 00:00:00.000"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "9999-12-31 23:59:59.999"},
    };
    for (const auto& [instant, stored] : cases) {
        SCOPED_TRACE(stored);
        DatabaseFile file;
        auto repository = file.open();
        TaskItem task = unsavedTask("t");
        task.createdAt = instant;

        EXPECT_EQ(repository->saveDay(dayNamed(today, {task})).tasks.first().createdAt, instant);
        EXPECT_EQ(file.text("SELECT created_at FROM tasks"), stored);
    }

    // Year 10000 needs a fifth digit that the stored form lacks, so the save throws StorageError
    // of kind invalidValue.
    TaskItem tooLate = unsavedTask("t");
    tooLate.createdAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    const auto error = storageErrorOf([&] { SQLiteTaskRepository::inMemory()->saveDay(dayNamed(today, {tooLate})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::invalidValue);
}

// Reopening clears completedAt, and the next save must write NULL rather than keep the old time.
TEST(SQLiteTaskRepository, aClearedFieldIsWrittenAsNull)
{
    DatabaseFile file;
    auto repository = file.open();
    DayState saved = repository->saveDay(dayNamed(today, {doneTask(0, "reopened", at(11))}));
    saved.tasks[0].status = TaskItem::Status::open;
    saved.tasks[0].completedAt.reset();
    repository->saveDay(saved);

    EXPECT_EQ(file.number("SELECT count(*) FROM tasks WHERE completed_at IS NULL"), 1);
}

// Flags are read as non-zero rather than as equal to 1, so hand-written values such as 5 or -1
// both read as true.
TEST(SQLiteTaskRepository, anyNonZeroFlagReadsAsTrue)
{
    DatabaseFile file;
    file.open()->saveDay(dayNamed(today, {unsavedTask("a")}));
    file.raw().exec("UPDATE tasks SET time_up_nudged = 5, scheduled_nudged = -1");
    const TaskItem task = file.open()->loadDay(today).tasks.first();
    EXPECT_TRUE(task.timeUpNudged);
    EXPECT_TRUE(task.scheduledNudged);
}

// A hand edit or a damaged file can store a length or a reminder time that
// typing never gives: it reads as none, so no view shows a length such as
// "-12122999h-28m". Banked focus time below zero reads as none spent.
TEST(SQLiteTaskRepository, aStoredLengthOrTimeTypingCannotGiveReadsAsNone)
{
    // Each case is one raw UPDATE together with what every read path must then give. Untouched
    // fields keep the seeded 30, 900 and 100.
    struct Case {
        const char* change;
        std::optional<qint64> duration;
        std::optional<qint64> reminder;
        qint64 focus;
    };
    // The boundary cases pin the accepted ranges. A length must be 1 to 720 minutes and a reminder
    // minute 0 to 1439, or it reads as none. Negative focus reads as 0, and large focus is kept.
    const Case cases[] = {
        {"duration_minutes = 1000000000000", std::nullopt, 900, 100},
        {"duration_minutes = -5", std::nullopt, 900, 100},
        {"duration_minutes = 0", std::nullopt, 900, 100},
        {"duration_minutes = 721", std::nullopt, 900, 100},
        {"duration_minutes = 720", 720, 900, 100},
        {"duration_minutes = 1", 1, 900, 100},
        {"scheduled_minute = -1", 30, std::nullopt, 100},
        {"scheduled_minute = 1440", 30, std::nullopt, 100},
        {"scheduled_minute = 1000000000000", 30, std::nullopt, 100},
        {"scheduled_minute = 0", 30, 0, 100},
        {"scheduled_minute = 1439", 30, 1439, 100},
        {"focus_seconds = -5", 30, 900, 0},
        {"focus_seconds = 1000000000000", 30, 900, 1'000'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        DatabaseFile file;
        // The task is stored on yesterday, so openTasks(today) also returns it and both read paths
        // can be checked against the same row.
        TaskItem task = unsavedTask("stretch", yesterday);
        task.durationMinutes = 30;
        task.scheduledMinute = 900;
        task.focusSeconds = 100;
        file.open()->saveDay(dayNamed(yesterday, {task}));
        file.raw().exec(std::string("UPDATE tasks SET ") + c.change);

        auto repository = file.open();
        const QList<TaskItem> carried = repository->openTasks(today);
        // value(0) yields a default TaskItem when a list is empty, so a missing task fails on its
        // title instead of reading out of range.
        for (const TaskItem& read : {repository->loadDay(yesterday).tasks.value(0), carried.value(0)}) {
            EXPECT_EQ(read.title, "stretch");
            EXPECT_EQ(read.durationMinutes, c.duration);
            EXPECT_EQ(read.scheduledMinute, c.reminder);
            EXPECT_EQ(read.focusSeconds, c.focus);
        }
    }
}

// A title stored before the typing rule keeps its text: only the views show
// it cleaned, until the user renames the task.
TEST(SQLiteTaskRepository, aStoredTitleReadsBackAsStored)
{
    DatabaseFile file;
    file.open()->saveDay(dayNamed(today, {unsavedTask("x")}));
    // Writes a newline, U+202E and a NUL straight into the row. The load must return every one of
    // them unchanged.
    file.raw().exec("UPDATE tasks SET title = 'first' || char(10) || 'second' || char(8238) || char(0) || 'end'");
    EXPECT_EQ(file.open()->loadDay(today).tasks.first().title,
              QStringLiteral("first\nsecond\u202e") + QChar(0) + QStringLiteral("end"));
}

// A damaged file can hand over any instant: those near the ends of the
// integer range are refused like any other that the stored form cannot hold.
TEST(SQLiteTaskRepository, instantsAtTheEndsOfTheIntegerRangeAreRefused)
{
    // The lowest and highest qint64 millisecond counts, their halves, and one millisecond before
    // year 1 must all be refused with invalidValue.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    for (const qint64 msecs : {lowest, lowest + 1, lowest / 2, first.toMSecsSinceEpoch() - 1, highest / 2, highest}) {
        SCOPED_TRACE(msecs);
        TaskItem task = unsavedTask("t");
        task.createdAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);

        const auto error = storageErrorOf([&] { SQLiteTaskRepository::inMemory()->saveDay(dayNamed(today, {task})); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), StorageError::Kind::invalidValue);
    }
}

// openTasks(today) returns open tasks of earlier days that were never carried, so the carried
// task, the done task and today's task are excluded. Results run oldest day first, so the first is
// older, whose id is 5 because yesterday's four tasks took 1 to 4.
TEST(SQLiteTaskRepository, openTasksAreThoseOfEarlierDaysNeverCarried)
{
    auto repository = SQLiteTaskRepository::inMemory();
    TaskItem wasCarried = unsavedTask("carried once", yesterday);
    wasCarried.carriedFrom = twoDaysAgo;
    TaskItem finished = unsavedTask("done", yesterday);
    finished.status = TaskItem::Status::done;
    finished.completedAt = at(12);
    repository->saveDay(dayNamed(yesterday, {unsavedTask("y1", yesterday), wasCarried, finished, unsavedTask("y2", yesterday)}));
    repository->saveDay(dayNamed(twoDaysAgo, {unsavedTask("older", twoDaysAgo)}));
    repository->saveDay(dayNamed(today, {unsavedTask("today")}));

    const QList<TaskItem> open = repository->openTasks(today);

    QStringList found;
    for (const TaskItem& task : open)
        found << task.day + ' ' + task.title;
    EXPECT_EQ(found, (QStringList{"2024-03-08 older", "2024-03-09 y1", "2024-03-09 y2"}));
    EXPECT_EQ(open.first().id, 5);
}

// tasksAfter returns every task of later days, whatever its status or carriedFrom, day by day and
// then in list order. latestDayWithTasks looks only at days strictly before the given key.
TEST(SQLiteTaskRepository, tasksOfLaterDaysAndTheLatestEarlierDayWithTasks)
{
    auto repository = SQLiteTaskRepository::inMemory();
    const QString nextWeek = QStringLiteral("2024-03-17");
    TaskItem finished = unsavedTask("done later", tomorrowKey);
    finished.status = TaskItem::Status::done;
    finished.completedAt = at(12);
    TaskItem carried = unsavedTask("carried later", tomorrowKey);
    carried.carriedFrom = today;
    repository->saveDay(dayNamed(nextWeek, {unsavedTask("next week", nextWeek)}));
    repository->saveDay(dayNamed(tomorrowKey, {unsavedTask("tomorrow", tomorrowKey), finished, carried}));
    repository->saveDay(dayNamed(today, {unsavedTask("today")}));
    repository->saveDay(dayNamed(twoDaysAgo, {unsavedTask("older", twoDaysAgo)}));
    // Yesterday gets a days row but no tasks, so latestDayWithTasks(today) passes over it and
    // finds twoDaysAgo.
    repository->saveDay(dayNamed(yesterday, {}));

    QStringList later;
    for (const TaskItem& task : repository->tasksAfter(today))
        later << task.day + ' ' + task.title;

    EXPECT_EQ(later, (QStringList{"2024-03-11 tomorrow", "2024-03-11 done later", "2024-03-11 carried later",
                                  "2024-03-17 next week"}));
    EXPECT_TRUE(repository->tasksAfter(nextWeek).isEmpty());
    // A day saved without tasks does not count.
    EXPECT_EQ(repository->latestDayWithTasks(today), twoDaysAgo);
    EXPECT_EQ(repository->latestDayWithTasks(nextWeek), tomorrowKey);
    // No day with tasks lies before twoDaysAgo, so the answer is none.
    EXPECT_EQ(repository->latestDayWithTasks(twoDaysAgo), std::nullopt);
}

// deleteDays(yesterday) removes task and day rows strictly before that key, including tasks whose
// day has no days row. Yesterday itself and the settings stay.
TEST(SQLiteTaskRepository, deletingDaysForgetsEarlierTasksAndDayRowsOnly)
{
    DatabaseFile file;
    auto repository = file.open();
    repository->saveDay(dayNamed(twoDaysAgo, {unsavedTask("old", twoDaysAgo)}, 1));
    repository->saveDay(dayNamed(yesterday, {unsavedTask("kept", yesterday)}, 1));
    repository->setSetting("tour.seen", QStringLiteral("yes"));
    // Tasks of a day that has no row of its own go too.
    file.raw().exec("INSERT INTO tasks (day, title, position, status, created_at) "
                    "VALUES ('2024-03-01', 'orphan', 0, 'open', '2024-03-01 09:00:00.000')");

    repository->deleteDays(yesterday);

    EXPECT_EQ(column(file.raw(), "SELECT title FROM tasks"), std::vector<std::string>{"kept"});
    EXPECT_EQ(column(file.raw(), "SELECT day FROM days"), std::vector<std::string>{"2024-03-09"});
    EXPECT_EQ(repository->setting("tour.seen"), QStringLiteral("yes"));
}

// setSetting with a value inserts or replaces, so two writes leave one row. With none it deletes
// the row, and deleting a missing key does not throw.
TEST(SQLiteTaskRepository, settingsAreUpsertedAndDeleted)
{
    DatabaseFile file;
    auto repository = file.open();
    EXPECT_EQ(repository->setting("ghost.spot"), std::nullopt);
    repository->setSetting("ghost.spot", std::nullopt);
    repository->setSetting("ghost.spot", QStringLiteral("topLeft"));
    repository->setSetting("ghost.spot", QStringLiteral("free:0.2500,0.7500"));
    EXPECT_EQ(repository->setting("ghost.spot"), QStringLiteral("free:0.2500,0.7500"));
    EXPECT_EQ(file.number("SELECT count(*) FROM settings"), 1);

    repository->setSetting("ghost.spot", std::nullopt);
    EXPECT_EQ(repository->setting("ghost.spot"), std::nullopt);
    EXPECT_EQ(file.number("SELECT count(*) FROM settings"), 0);
}

// A value holding a quote, a statement separator and a comment marker is used as setting key,
// setting value, day and title. Each must read back as the same text, with the tables still in
// place.
TEST(SQLiteTaskRepository, quotesAndSqlInValuesAreStoredAsText)
{
    auto repository = SQLiteTaskRepository::inMemory();
    const QString hostile = QStringLiteral("x'); DROP TABLE tasks; --");
    repository->setSetting(hostile, hostile);
    const DayState saved = repository->saveDay(dayNamed(hostile, {unsavedTask(hostile, hostile)}));

    EXPECT_EQ(repository->setting(hostile), hostile);
    EXPECT_EQ(repository->loadDay(hostile), saved);
    EXPECT_EQ(saved.tasks.first().title, hostile);
}

// A trigger that spoils a task's stored time as it is inserted, so that the
// read back at the end of the save fails.
void spoilInsertedTasksTitled(const DatabaseFile& file, const char* title)
{
    // The trigger overwrites created_at with unparsable text right after the insert, so only the
    // final read-back sees it. The title is pasted into the SQL, so it must not contain a quote.
    SQLite::Database db = file.raw();
    SQLite::Statement trigger(db, std::string("CREATE TRIGGER spoil AFTER INSERT ON tasks WHEN NEW.title = '") + title +
                                      "' BEGIN UPDATE tasks SET created_at = 'soon' WHERE id = NEW.id; END");
    trigger.exec();
}

// The failing save would delete a, rename b, insert a third task and raise the skips to 2, then
// fails while reading task 3 back. Every one of those steps must be rolled back.
TEST(SQLiteTaskRepository, aFailedReadBackRollsTheWholeSaveBack)
{
    DatabaseFile file;
    auto repository = file.open();
    const DayState before = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b")}, 1));
    spoilInsertedTasksTitled(file, "spoiled");
    DayState changed = before;
    changed.tasks.removeFirst();
    changed.tasks[0].title = "b renamed";
    changed.tasks.append(unsavedTask("spoiled"));
    changed.skipsUsed = 2;

    const auto error = storageErrorOf([&] { repository->saveDay(changed); });
    ASSERT_TRUE(error);
    // The message names the day, the new row's id 3 and the raw text that was found.
    EXPECT_EQ(error->description(), "could not save the day 2024-03-10: task 3 has an unreadable created_at \"soon\"");

    EXPECT_EQ(repository->loadDay(today), before);
    EXPECT_EQ(file.number("SELECT count(*) FROM tasks"), 2);
}

// A task with an invalid created_at makes the save fail with invalidValue. It is described as "a
// new task" because it has no id yet, and the stored day still equals before.
TEST(SQLiteTaskRepository, aTaskThatCannotBeStoredLeavesTheDayAsItWas)
{
    auto repository = SQLiteTaskRepository::inMemory();
    const DayState before = repository->saveDay(dayNamed(today, {unsavedTask("a"), unsavedTask("b")}));
    TaskItem timeless = unsavedTask("timeless");
    timeless.createdAt = QDateTime();

    const auto error = storageErrorOf([&] { repository->saveDay(dayNamed(today, {before.tasks[1], timeless})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::invalidValue);
    EXPECT_EQ(error->description(), "could not save the day 2024-03-10: a new task has a created_at that cannot be stored");
    EXPECT_EQ(repository->loadDay(today), before);
}

} // namespace
} // namespace brindo

// Files brindo did not write, or cannot write to: each gives a StorageError
// that says what happened, and nothing already saved is lost.
#include "core/Persistence/SQLiteTaskRepository.h"

#include "core/Model/DayFixtures.h"
#include "core/Persistence/DatabaseFixtures.h"
#include "core/Persistence/StorageError.h"
#include "support/QtPrinters.h"

#include <SQLiteCpp/Statement.h>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace brindo {
namespace {

using namespace fixtures;


DayState bigDay(const QString& key, int count)
{
    DayState day{.day = key};
    for (int index = 0; index < count; ++index)
        day.tasks << unsavedTask(QString(500, QChar('a' + index % 26)), key);
    return day;
}

// Offset of the header byte that says which format version may write the file.
constexpr qsizetype writeVersionOffset = 18;
// A version no SQLite knows: SQLite then opens the file for reading only.
constexpr char unknownWriteVersion = 3;

void makeUnwritable(const DatabaseFile& file)
{
    QByteArray contents = file.bytes();
    contents[writeVersionOffset] = unknownWriteVersion;
    file.write(contents);
}

TEST(SQLiteTaskRepositoryBadInput, aFileThatIsNotADatabaseIsRefusedAndLeftAlone)
{
    DatabaseFile file;
    const QByteArray notes = QByteArray("buy milk\ncall mom\n").repeated(200);
    file.write(notes);

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::notADatabase);
    EXPECT_TRUE(error->description().startsWith("could not open " + file.path() + ": the file is not a brindo database"))
        << error->what();
    EXPECT_EQ(file.bytes(), notes);
}

TEST(SQLiteTaskRepositoryBadInput, aFileFromANewerBrindoIsRefusedAndLeftAlone)
{
    DatabaseFile file;
    file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    file.raw().exec(std::string("INSERT INTO ") + SQLiteTaskRepository::migrationTable +
                    " (identifier) VALUES ('v5-projects')");
    const QByteArray before = file.bytes();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::newerSchema);
    EXPECT_EQ(error->description(), "could not open " + file.path() +
                                        ": a newer version of brindo has changed it (change \"v5-projects\"), so this "
                                        "version leaves it untouched");
    EXPECT_EQ(file.bytes(), before);
}

TEST(SQLiteTaskRepositoryBadInput, anUnwritableFileStillReadsAndRefusesEveryWrite)
{
    DatabaseFile file;
    const DayState saved = file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    makeUnwritable(file);
    auto repository = file.open();

    const auto error = storageErrorOf([&] { repository->saveDay(DayState{.day = today}); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_TRUE(error->description().startsWith("could not save the day 2024-03-10: the database cannot be written"))
        << error->what();
    EXPECT_EQ(repository->loadDay(today), saved);
    EXPECT_EQ(storageErrorOf([&] { repository->setSetting("tour.seen", QStringLiteral("yes")); })->kind(),
              StorageError::Kind::readOnly);
}

TEST(SQLiteTaskRepositoryBadInput, anUnwritableFileThatNeedsTheSchemaIsRefusedUnchanged)
{
    DatabaseFile file;
    file.raw().exec("PRAGMA user_version = 7");
    makeUnwritable(file);
    const QByteArray before = file.bytes();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_TRUE(error->description().startsWith("could not update " + file.path() + " with change \"v1\""))
        << error->what();
    EXPECT_EQ(file.bytes(), before);
}

// Holds the process's file-size limit at `bytes`, as a disk that fills up
// would, and ignores the signal the kernel sends past it; both come back after.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

TEST(SQLiteTaskRepositoryBadInput, aFullDiskFailsTheSaveAndKeepsTheSavedDay)
{
    DatabaseFile file;
    auto repository = file.open();
    // Room for the journal of the next save, which copies a few pages.
    repository->saveDay(bigDay(yesterday, 100));
    const DayState before = repository->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}, .skipsUsed = 1});
    constexpr rlim_t roomLeft = 1000;
    const auto size = static_cast<rlim_t>(QFileInfo(file.path()).size());

    std::optional<StorageError> error;
    {
        ScopedFileSizeLimit full(size + roomLeft);
        error = storageErrorOf([&] { repository->saveDay(bigDay(today, 100)); });
    }

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::diskFull) << error->what();
    EXPECT_TRUE(error->description().startsWith("could not save the day 2024-03-10: the disk is full"))
        << error->what();
    EXPECT_EQ(repository->loadDay(today), before);
    EXPECT_EQ(file.open()->loadDay(today), before);
    EXPECT_EQ(repository->loadDay(yesterday).tasks.size(), 100);
    EXPECT_EQ(repository->saveDay(bigDay(today, 100)).tasks.size(), 100);
}

struct SpoiledRow {
    const char* change;
    const char* description;
    bool stillOpen; // whether carrying over reads it
};

TEST(SQLiteTaskRepositoryBadInput, aRowThatDoesNotFitItsFieldsFailsTheReadAndStaysAsItIs)
{
    const SpoiledRow cases[] = {
        {"status = 'someday'", "task 1 has an unknown status \"someday\"", false},
        {"created_at = 'yesterday'", "task 1 has an unreadable created_at \"yesterday\"", true},
        {"completed_at = '2024-02-30 10:00:00.000'",
         "task 1 has an unreadable completed_at \"2024-02-30 10:00:00.000\"", true},
        {"completed_at = '2023-02-29 10:00:00.000'",
         "task 1 has an unreadable completed_at \"2023-02-29 10:00:00.000\"", true},
        {"running_since = '2024-03-10T10:00:00Z'", "task 1 has an unreadable running_since \"2024-03-10T10:00:00Z\"",
         true},
        {"focus_seconds = 'lots'", "task 1 has an unreadable focus_seconds \"lots\"", true},
        {"title = x'00ff'", "task 1 has an unreadable title", true},
    };
    for (const SpoiledRow& spoiled : cases) {
        SCOPED_TRACE(spoiled.change);
        DatabaseFile file;
        auto repository = file.open();
        repository->saveDay(DayState{.day = yesterday, .tasks = {unsavedTask("spoiled", yesterday)}});
        const DayState fine = repository->saveDay(DayState{.day = today, .tasks = {unsavedTask("fine")}});
        SQLite::Database db = file.raw();
        db.exec("PRAGMA ignore_check_constraints = ON");
        db.exec(std::string("UPDATE tasks SET ") + spoiled.change + " WHERE id = 1");
        const std::string rowBefore = file.text("SELECT quote(status) || quote(created_at) || quote(title) FROM tasks "
                                                "WHERE id = 1");

        const auto loadError = storageErrorOf([&] { repository->loadDay(yesterday); });
        const auto carryError = storageErrorOf([&] { repository->openTasks(today); });

        ASSERT_TRUE(loadError);
        EXPECT_EQ(loadError->kind(), StorageError::Kind::invalidValue);
        EXPECT_TRUE(loadError->description().startsWith(
            QStringLiteral("could not read the day 2024-03-09: %1").arg(spoiled.description)))
            << loadError->what();
        EXPECT_EQ(carryError.has_value(), spoiled.stillOpen);
        EXPECT_EQ(repository->loadDay(today), fine);
        EXPECT_EQ(file.text("SELECT quote(status) || quote(created_at) || quote(title) FROM tasks WHERE id = 1"),
                  rowBefore);
    }
}

TEST(SQLiteTaskRepositoryBadInput, aFailingChangeIsRolledBackAndLeftForTheNextLaunch)
{
    DatabaseFile file;
    {
        SQLite::Database db = file.raw();
        db.exec("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, day TEXT NOT NULL, title TEXT NOT NULL, "
                "position INTEGER NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL, completed_at TEXT, "
                "duration_minutes INTEGER, focus_seconds INTEGER NOT NULL DEFAULT 0, running_since TEXT, "
                // Already there, so "v3-nudges" fails on its last column.
                "scheduled_nudged BOOLEAN NOT NULL DEFAULT 0)");
        db.exec("CREATE TABLE days (day TEXT PRIMARY KEY, skips_used INTEGER NOT NULL DEFAULT 0)");
        db.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        db.exec(std::string("CREATE TABLE ") + SQLiteTaskRepository::migrationTable +
                " (identifier TEXT NOT NULL PRIMARY KEY)");
        db.exec(std::string("INSERT INTO ") + SQLiteTaskRepository::migrationTable +
                " (identifier) VALUES ('v1'), ('v2-timers')");
    }

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().startsWith("could not update " + file.path() + " with change \"v3-nudges\""))
        << error->what();
    EXPECT_EQ(file.number(std::string("SELECT count(*) FROM ") + SQLiteTaskRepository::migrationTable), 2);
    EXPECT_EQ(file.number("SELECT count(*) FROM pragma_table_info('tasks') WHERE name = 'time_up_nudged'"), 0);
}

TEST(SQLiteTaskRepositoryBadInput, aFolderThatCannotBeMadeIsAFileSystemError)
{
    DatabaseFile file;
    file.write("a file where the folder should be");

    const auto error = storageErrorOf([&] { SQLiteTaskRepository(file.path() + "/Brindo/brindo.sqlite"); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::fileSystem);
    EXPECT_TRUE(error->description().startsWith("could not create the folder " + file.path() + "/Brindo"))
        << error->what();
}

} // namespace
} // namespace brindo

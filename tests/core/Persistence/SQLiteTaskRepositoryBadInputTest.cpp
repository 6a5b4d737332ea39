// Files brindo did not write, or cannot write to: each gives a StorageError
// that says what happened, and nothing already saved is lost.
#include "core/Persistence/SQLiteTaskRepository.h"

#include "core/Model/DayFixtures.h"
#include "core/Persistence/DatabaseFixtures.h"
#include "core/Persistence/StorageError.h"
#include "support/FileModesBind.h"
#include "support/QtPrinters.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace brindo {
namespace {

using namespace fixtures;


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

// SQLite would open such a file for reading only and fail every later change:
// the open itself must fail, so that the launch can say so.
TEST(SQLiteTaskRepositoryBadInput, anUnwritableFileIsRefusedAtOpenAndLeftAlone)
{
    DatabaseFile file;
    file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    makeUnwritable(file);
    const QByteArray before = file.bytes();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_TRUE(error->description().startsWith("could not open " + file.path() +
                                                ": the database or its folder cannot be written"))
        << error->what();
    EXPECT_EQ(file.bytes(), before);
}

TEST(SQLiteTaskRepositoryBadInput, aFolderWhereTheJournalCannotBeMadeIsRefusedAtOpen)
{
    DatabaseFile file;
    const DayState saved = file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    // Root may write anywhere, but not through a link into a folder that is not there.
    const QString journal = file.path() + "-journal";
    ASSERT_TRUE(QFile::link(file.folder() + "/missing/journal", journal));
    const QByteArray before = file.bytes();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_TRUE(error->description().startsWith("could not open " + file.path() +
                                                ": the database or its folder cannot be written"))
        << error->what();
    EXPECT_EQ(file.bytes(), before);
    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(file.open()->loadDay(today), saved);
}

// File modes bind every user but root, who writes whatever the mode says:
// root's power to pass them is set aside while the file opens.
TEST(SQLiteTaskRepositoryBadInput, aReadOnlyFileOrFolderIsRefusedAtOpen)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        DatabaseFile file;
        file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
        const QString target = folder ? file.folder() : file.path();
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser | (folder ? QFile::Permissions(QFile::ExeOwner) : QFile::Permissions());
        const QFile::Permissions before = QFile::permissions(target);
        ASSERT_TRUE(QFile::setPermissions(target, readOnly));

        std::optional<StorageError> error;
        {
            const test::FileModesBind modesBind;
            ASSERT_TRUE(modesBind.binds());
            error = storageErrorOf([&] { file.open(); });
        }
        QFile::setPermissions(target, before);

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), StorageError::Kind::readOnly) << error->what();
    }
}

struct BrokenSchema {
    const char* damage;
    const char* missing;
};

// A file whose recorded changes promise tables and columns it lacks is
// damaged: the open fails as a StorageError, never as SQLite's own exception.
TEST(SQLiteTaskRepositoryBadInput, aFileThatLacksATableOrColumnItsChangesPromiseIsRefused)
{
    const BrokenSchema cases[] = {
        {"DROP TABLE days", "no such table: days"},
        {"DROP TABLE settings", "no such table: settings"},
        {"ALTER TABLE tasks DROP COLUMN carried_from", "no such column: carried_from"},
        {"ALTER TABLE tasks DROP COLUMN scheduled_nudged", "no such column: scheduled_nudged"},
    };
    for (const BrokenSchema& broken : cases) {
        SCOPED_TRACE(broken.damage);
        DatabaseFile file;
        file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
        file.raw().exec(broken.damage);
        const QByteArray before = file.bytes();

        const auto error = storageErrorOf([&] { file.open(); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), StorageError::Kind::notADatabase);
        EXPECT_TRUE(error->description().startsWith("could not open " + file.path() +
                                                    ": the file is not a brindo database or it is damaged"))
            << error->what();
        EXPECT_TRUE(error->description().contains(QLatin1String(broken.missing))) << error->what();
        EXPECT_EQ(file.bytes(), before);
    }
}

TEST(SQLiteTaskRepositoryBadInput, aZeroedIndexPageIsFoundAtOpen)
{
    DatabaseFile file;
    {
        auto repository = file.open();
        for (int index = 0; index < 50; ++index)
            repository->setSetting(QStringLiteral("setting.%1").arg(index), QStringLiteral("value"));
        repository->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    }
    const qsizetype pageSize = file.number("PRAGMA page_size");
    const qsizetype page = file.number("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'");
    QByteArray contents = file.bytes();
    ASSERT_GE(contents.size(), page * pageSize);
    contents.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, '\0'));
    file.write(contents);

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::notADatabase);
    EXPECT_TRUE(error->description().startsWith("could not open " + file.path() +
                                                ": the file is not a brindo database or it is damaged"))
        << error->what();
    EXPECT_EQ(file.bytes(), contents);
}

// A file damaged throughout: the first lines of SQLite's check say what is
// wrong, and the rest only how many they are, so that the words stay short
// enough for an alert however much is damaged.
TEST(SQLiteTaskRepositoryBadInput, aFileDamagedThroughoutIsToldByTheFirstLinesOfTheCheck)
{
    DatabaseFile file;
    file.open()->saveDay(bigDay(today, 800));
    damageThroughout(file);
    const QByteArray before = file.bytes();
    const QStringList check = quickCheck(file);
    ASSERT_GT(check.size(), 50) << check.join('\n').toStdString();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::notADatabase);
    EXPECT_EQ(error->description(),
              "could not open " + file.path() + ": the file is not a brindo database or it is damaged (SQLite: " +
                  check.mid(0, 4).join('\n') + QStringLiteral("\nand %1 more lines)").arg(check.size() - 4));
    EXPECT_EQ(file.bytes(), before);
}

// A folder where the file should be is told as a folder, which the user moves
// away; brindo leaves it and what it holds as they are.
TEST(SQLiteTaskRepositoryBadInput, aFolderWhereTheFileShouldBeIsToldAsAFolder)
{
    DatabaseFile file;
    const QString inside = file.path() + "/notes.txt";
    ASSERT_TRUE(QDir().mkpath(file.path()));
    QFile notes(inside);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("buy milk\n");
    notes.close();

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::folderInTheWay);
    EXPECT_EQ(error->description(), "could not open " + file.path() + ": it is a folder");
    EXPECT_EQ(QDir(file.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"notes.txt"});
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "buy milk\n");
}

// A file or folder whose modes refuse this user calls for permissions, and
// the failure says which refused: never the advice to look at the path.
TEST(SQLiteTaskRepositoryBadInput, aFileOrFolderThatRefusesThisUserSaysWhichRefused)
{
    struct Case {
        const char* name;
        bool fileThere;
        bool onFolder;
        QFile::Permissions permissions;
        const char* reason;
    };
    const Case cases[] = {
        {"a file it may not read (mode 000)", true, false, {}, "the file cannot be read"},
        {"a file it may only write", true, false, QFile::WriteOwner, "the file cannot be read"},
        {"no file yet, in a folder it may not write", false, true, QFile::ReadOwner | QFile::ExeOwner,
         "its folder cannot be written"},
        {"a file in a folder it may not enter", true, true, QFile::ReadOwner | QFile::WriteOwner,
         "its folder cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseFile file;
        if (c.fileThere)
            file.open()->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
        const QByteArray before = file.bytes();
        const QString target = c.onFolder ? file.folder() : file.path();
        const QFile::Permissions was = QFile::permissions(target);
        ASSERT_TRUE(QFile::setPermissions(target, c.permissions));

        std::optional<StorageError> error;
        {
            const test::FileModesBind modesBind;
            ASSERT_TRUE(modesBind.binds());
            error = storageErrorOf([&] { file.open(); });
        }
        ASSERT_TRUE(QFile::setPermissions(target, was));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
        EXPECT_EQ(error->description(), QStringLiteral("could not open %1: %2 (SQLite: unable to open database file)")
                                            .arg(file.path(), QLatin1String(c.reason)));
        EXPECT_EQ(file.bytes(), before);
    }
}

// Calls `onSleep` with the microseconds SQLite would sleep whenever it waits
// for a lock, and returns at once: while it lives, it is SQLite's default file
// system. SQLite counts its busy timeout by the sleeps it asks for, so a wait
// of seconds passes in no time.
class SleeplessFileSystem {
public:
    explicit SleeplessFileSystem(std::function<void(int microseconds)> onSleep)
        : original_(sqlite3_vfs_find(nullptr))
        , vfs_(*original_)
    {
        onSleep_() = std::move(onSleep);
        vfs_.zName = "brindo-sleepless";
        vfs_.pNext = nullptr;
        vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
            onSleep_()(microseconds);
            return microseconds;
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SleeplessFileSystem()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(original_, 1);
        onSleep_() = nullptr;
    }
    SleeplessFileSystem(const SleeplessFileSystem&) = delete;
    SleeplessFileSystem& operator=(const SleeplessFileSystem&) = delete;

private:
    static std::function<void(int)>& onSleep_()
    {
        static std::function<void(int)> callback;
        return callback;
    }

    sqlite3_vfs* original_;
    sqlite3_vfs vfs_;
};

// A backup tool or another reader holds the file while brindo opens it and
// must change it: the open waits for it instead of failing as locked.
TEST(SQLiteTaskRepositoryBadInput, anOpenWaitsForAReaderThatHoldsTheFile)
{
    DatabaseFile file;
    file.raw().exec("CREATE TABLE backup_marker (x)");
    SQLite::Database reader = file.raw();
    reader.exec("BEGIN");
    reader.execAndGet("SELECT count(*) FROM sqlite_master");
    int waits = 0;
    SleeplessFileSystem fileSystem([&](int) {
        if (waits++ == 0)
            reader.exec("COMMIT");
    });

    std::unique_ptr<SQLiteTaskRepository> repository;
    const auto error = storageErrorOf([&] { repository = file.open(); });

    EXPECT_FALSE(error) << error->what();
    EXPECT_GE(waits, 1);
    EXPECT_EQ(file.number(std::string("SELECT count(*) FROM ") + SQLiteTaskRepository::migrationTable), 4);
    repository.reset();
}

// Another program holds the file in a transaction of its own: an editor's
// BEGIN EXCLUSIVE, which keeps even readers out, or a writer's BEGIN
// IMMEDIATE. Each is waited out alike, at the open as at every later
// operation, for as long as the busy timeout allows.
class HeldDatabase {
public:
    enum class Hold { exclusive, immediate };

    HeldDatabase(const DatabaseFile& file, Hold hold)
        : holder_(file.raw())
    {
        holder_.exec(hold == Hold::exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
        // A write, so that the file is changed under the lock as an editor would.
        holder_.exec("CREATE TABLE IF NOT EXISTS editor_marker (x)");
    }

    // Lets go once SQLite has waited `milliseconds` in all; never when none.
    void releaseAfter(std::optional<int> milliseconds) { releaseAfter_ = milliseconds; }
    // What brindo's connection waited in all, in SQLite's count.
    qint64 waitedMicroseconds() const { return waited_; }
    bool released() const { return released_; }

    // Called for every sleep SQLite asks for.
    void slept(int microseconds)
    {
        waited_ += microseconds;
        if (!released_ && releaseAfter_ && waited_ >= qint64(*releaseAfter_) * 1000) {
            holder_.exec("COMMIT");
            released_ = true;
        }
    }

private:
    SQLite::Database holder_;
    std::optional<int> releaseAfter_;
    qint64 waited_ = 0;
    bool released_ = false;
};

const char* holdName(HeldDatabase::Hold hold)
{
    return hold == HeldDatabase::Hold::exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
}

TEST(SQLiteTaskRepositoryBadInput, anOpenWaitsOutAnotherProgramsLockOfAnyKind)
{
    for (const auto hold : {HeldDatabase::Hold::exclusive, HeldDatabase::Hold::immediate}) {
        SCOPED_TRACE(holdName(hold));
        DatabaseFile file;
        file.open().reset();
        HeldDatabase held(file, hold);
        held.releaseAfter(1500);
        SleeplessFileSystem fileSystem([&](int microseconds) { held.slept(microseconds); });

        std::unique_ptr<SQLiteTaskRepository> repository;
        const auto error = storageErrorOf([&] { repository = file.open(); });

        EXPECT_FALSE(error) << error->what();
        EXPECT_TRUE(held.released());
        EXPECT_GE(held.waitedMicroseconds(), 1'500'000);
    }
}

// The first launch meets the lock too: a file another program made and holds
// before brindo ever wrote to it.
TEST(SQLiteTaskRepositoryBadInput, aFirstOpenWaitsOutAnExclusiveLockOnAFileItNeverWrote)
{
    DatabaseFile file;
    HeldDatabase held(file, HeldDatabase::Hold::exclusive);
    held.releaseAfter(1500);
    SleeplessFileSystem fileSystem([&](int microseconds) { held.slept(microseconds); });

    std::unique_ptr<SQLiteTaskRepository> repository;
    const auto error = storageErrorOf([&] { repository = file.open(); });

    EXPECT_FALSE(error) << error->what();
    EXPECT_TRUE(held.released());
    repository.reset();
    EXPECT_EQ(file.number(std::string("SELECT count(*) FROM ") + SQLiteTaskRepository::migrationTable), 4);
}

TEST(SQLiteTaskRepositoryBadInput, aLockHeldPastTheBusyTimeoutFailsTheOpenSayingAnotherProgramUsesTheList)
{
    constexpr int timeoutMilliseconds = 1234;
    for (const auto hold : {HeldDatabase::Hold::exclusive, HeldDatabase::Hold::immediate}) {
        SCOPED_TRACE(holdName(hold));
        DatabaseFile file;
        file.open().reset();
        HeldDatabase held(file, hold);
        SleeplessFileSystem fileSystem([&](int microseconds) { held.slept(microseconds); });

        const auto error = storageErrorOf([&] { SQLiteTaskRepository(file.path(), timeoutMilliseconds); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), StorageError::Kind::busy);
        EXPECT_EQ(error->reason(), QStringLiteral("another program is using the task list"));
        EXPECT_EQ(error->description(), "could not open " + file.path() +
                                            ": another program is using the task list (SQLite: database is locked)");
        EXPECT_EQ(error->sqliteCode() & 0xff, SQLITE_BUSY);
        // The whole timeout, and no more, on the one statement that met the lock.
        EXPECT_EQ(held.waitedMicroseconds(), qint64(timeoutMilliseconds) * 1000);
    }
}

TEST(SQLiteTaskRepositoryBadInput, theBusyTimeoutIsFiveSecondsUnlessGiven)
{
    EXPECT_EQ(SQLiteTaskRepository::defaultBusyTimeoutMilliseconds, 5000);
    DatabaseFile file;
    file.open().reset();
    HeldDatabase held(file, HeldDatabase::Hold::exclusive);
    SleeplessFileSystem fileSystem([&](int microseconds) { held.slept(microseconds); });

    const auto error = storageErrorOf([&] { file.open(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::busy);
    EXPECT_EQ(held.waitedMicroseconds(), 5'000'000);
}

// After the launch, every operation waits as the open did, and fails the
// same way once the lock outlasts the timeout; a failed write keeps nothing.
TEST(SQLiteTaskRepositoryBadInput, everyOperationWaitsOutAnExclusiveLockAndFailsAsBusyPastTheTimeout)
{
    struct Operation {
        const char* name;
        std::function<void(SQLiteTaskRepository&)> run;
    };
    const Operation operations[] = {
        {"loadDay", [](SQLiteTaskRepository& repository) { repository.loadDay(today); }},
        {"openTasks", [](SQLiteTaskRepository& repository) { repository.openTasks(today); }},
        {"tasksAfter", [](SQLiteTaskRepository& repository) { repository.tasksAfter(yesterday); }},
        {"latestDayWithTasks", [](SQLiteTaskRepository& repository) { repository.latestDayWithTasks(today); }},
        {"deleteDays", [](SQLiteTaskRepository& repository) { repository.deleteDays(yesterday); }},
        {"setting", [](SQLiteTaskRepository& repository) { repository.setting(QStringLiteral("ghost.spot")); }},
        {"setSetting",
         [](SQLiteTaskRepository& repository) {
             repository.setSetting(QStringLiteral("ghost.spot"), QStringLiteral("topLeft"));
         }},
        {"saveDay",
         [](SQLiteTaskRepository& repository) {
             repository.saveDay(DayState{.day = today, .tasks = {unsavedTask(QStringLiteral("stretch"))}});
         }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        DatabaseFile file;
        // The connection sleeps through the file system it was opened with,
        // so that one is sleepless from the start, and outlives it.
        HeldDatabase* held = nullptr;
        SleeplessFileSystem fileSystem([&](int microseconds) {
            if (held)
                held->slept(microseconds);
        });
        auto repository = std::make_unique<SQLiteTaskRepository>(file.path(), 800);
        {
            HeldDatabase letGo(file, HeldDatabase::Hold::exclusive);
            letGo.releaseAfter(500);
            held = &letGo;
            const auto error = storageErrorOf([&] { operation.run(*repository); });
            held = nullptr;
            EXPECT_FALSE(error) << error->what();
            EXPECT_TRUE(letGo.released());
        }
        {
            HeldDatabase kept(file, HeldDatabase::Hold::exclusive);
            held = &kept;
            const auto error = storageErrorOf([&] { operation.run(*repository); });
            held = nullptr;
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), StorageError::Kind::busy);
            EXPECT_TRUE(error->description().endsWith(
                QStringLiteral(": another program is using the task list (SQLite: database is locked)")))
                << error->what();
            EXPECT_EQ(kept.waitedMicroseconds(), 800'000);
        }
        repository.reset();
    }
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
    EXPECT_EQ(error->reason(), "the database cannot be written");
    EXPECT_EQ(file.bytes(), before);
}

// The folder turned read-only while brindo runs: the file may be written, but
// no journal can be made beside it, and the user is sent to the folder.
TEST(SQLiteTaskRepositoryBadInput, aSaveInAFolderThatCannotBeWrittenNamesTheFolder)
{
    DatabaseFile file;
    const auto repository = file.open();
    const DayState saved = repository->saveDay(DayState{.day = today, .tasks = {unsavedTask("kept")}});
    const QFile::Permissions before = QFile::permissions(file.folder());
    ASSERT_TRUE(QFile::setPermissions(file.folder(), QFile::ReadOwner | QFile::ExeOwner));

    std::optional<StorageError> error;
    {
        const test::FileModesBind modesBind;
        ASSERT_TRUE(modesBind.binds());
        error = storageErrorOf([&] { repository->saveDay(DayState{.day = today, .tasks = {unsavedTask("lost")}}); });
    }
    QFile::setPermissions(file.folder(), before);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly) << error->what();
    EXPECT_EQ(error->reason(), "the database's folder cannot be written");
    EXPECT_TRUE(error->description().contains(": the database's folder cannot be written (SQLite: "))
        << error->what();
    EXPECT_EQ(repository->loadDay(today), saved);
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
    // What the user is told: only the words they can act on.
    EXPECT_EQ(error->reason(), "the disk is full");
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

// A file where a folder above the database should be is named, as a file,
// not by the system's "Not a directory".
TEST(SQLiteTaskRepositoryBadInput, aFileWhereItsFolderShouldBeIsToldAsAFile)
{
    DatabaseFile file;
    file.write("a file where the folder should be");

    const auto error = storageErrorOf([&] { SQLiteTaskRepository(file.path() + "/Brindo/brindo.sqlite"); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::notAFolder);
    EXPECT_EQ(error->description(), "could not create the folder " + file.path() + "/Brindo: " + file.path() +
                                        " is a file");
    EXPECT_EQ(file.bytes(), "a file where the folder should be");
}

} // namespace
} // namespace brindo

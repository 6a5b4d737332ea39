/*
 * Covers the move of a user's data from the old folder to the new one inside the support folder.
 * Each entry with the exact old prefix is renamed to the new prefix, a database travels only
 * together with its -journal, -wal and -shm files, and the emptied old folder is removed. A
 * FileManager does the listings and renames, so subclasses here inject a failed rename, a failed
 * listing or a kill. The tests check what each folder holds afterwards, that an interrupted
 * write's journal still undoes it after the move, and where the default and data-home paths lead.
 */
#include "core/Persistence/DataFolder.h"

#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include "core/Model/DayFixtures.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace brindo {
namespace {

// A user's data folder in a temporary place, with helpers to lay out the old
// and the new folder and to see what ended up where.
class DataFolderTest : public ::testing::Test {
protected:
    QString support() const { return dir_.path(); }
    // The old and new folders sit side by side in the support folder.
    QString oldFolder() const { return dir_.filePath("Pale Lantern"); }
    QString newFolder() const { return dir_.filePath("Brindo"); }

    static void put(const QString& folder, const QString& name, const QByteArray& contents = "data")
    {
        // mkpath creates missing parents, so a file can be put into a folder that does not exist
        // yet.
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    static QStringList names(const QString& folder)
    {
        // Hidden and system entries are listed too, so a leftover dotfile shows up. Sorting by
        // name lets the result be compared with fixed lists.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    static QByteArray contents(const QString& folder, const QString& name)
    {
        QFile file(QDir(folder).filePath(name));
        // A missing or unreadable file reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void moveLegacyData()
    {
        FileManager fileManager;
        DataFolder::moveLegacyData(support(), fileManager);
    }

private:
    // Removed with its contents when the test ends.
    QTemporaryDir dir_;
};

TEST_F(DataFolderTest, withoutAnOldFolderNothingIsCreated)
{
    moveLegacyData();
    EXPECT_TRUE(names(support()).isEmpty());
    // The database path is the same whether or not anything moved.
    EXPECT_EQ(DataFolder::databaseFile(support()), support() + "/Brindo/brindo.sqlite");
}

TEST_F(DataFolderTest, theOldDatabaseMovesInAndTheEmptiedFolderGoes)
{
    put(oldFolder(), "palelantern.sqlite", "old tasks");
    // The stray .DS_Store is not moved; it goes with the emptied old folder.
    put(oldFolder(), ".DS_Store");

    moveLegacyData();

    EXPECT_EQ(names(newFolder()), QStringList{"brindo.sqlite"});
    EXPECT_EQ(contents(newFolder(), "brindo.sqlite"), "old tasks");
    EXPECT_FALSE(QFileInfo::exists(oldFolder()));
}

TEST_F(DataFolderTest, aDatabaseMovesTogetherWithItsCompanions)
{
    for (const char* name : {"palelantern.sqlite", "palelantern.sqlite-journal", "palelantern.sqlite-wal",
                             "palelantern.sqlite-shm", "palelantern-notes.txt"})
        put(oldFolder(), name);

    moveLegacyData();

    // The new prefix replaces the old one on every name, and the rest of the name, suffix
    // included, stays.
    EXPECT_EQ(names(newFolder()), (QStringList{"brindo-notes.txt", "brindo.sqlite", "brindo.sqlite-journal",
                                               "brindo.sqlite-shm", "brindo.sqlite-wal"}));
    EXPECT_FALSE(QFileInfo::exists(oldFolder()));
}

TEST_F(DataFolderTest, aDatabaseStaysWithItsCompanionsWhenAnyNewNameIsTaken)
{
    struct Case {
        const char* taken;
    };
    // Each taken name gets its own temporary folder, so the cases share nothing.
    for (const Case& taken : {Case{"brindo.sqlite"}, Case{"brindo.sqlite-wal"}, Case{"brindo.sqlite-journal"}}) {
        SCOPED_TRACE(taken.taken);
        QTemporaryDir dir;
        const QString old = dir.filePath("Pale Lantern");
        const QString current = dir.filePath("Brindo");
        put(old, "palelantern.sqlite", "old");
        put(old, "palelantern.sqlite-wal", "old journal");
        put(current, taken.taken, "current");

        // Two runs show that a later launch does not move the group either.
        for (int launch = 0; launch < 2; ++launch) {
            FileManager fileManager;
            DataFolder::moveLegacyData(dir.path(), fileManager);
        }

        // Nothing of the group moves, and the file already under the new name keeps its contents.
        EXPECT_EQ(names(old), (QStringList{"palelantern.sqlite", "palelantern.sqlite-wal"}));
        EXPECT_EQ(names(current), QStringList{taken.taken});
        EXPECT_EQ(contents(current, taken.taken), "current");
    }
}

TEST_F(DataFolderTest, aCompanionWithoutItsDatabaseStaysBehind)
{
    put(oldFolder(), "palelantern.sqlite-journal");
    moveLegacyData();
    EXPECT_EQ(names(oldFolder()), QStringList{"palelantern.sqlite-journal"});
    EXPECT_TRUE(names(newFolder()).isEmpty());
}

TEST_F(DataFolderTest, entriesWithoutTheExactOldPrefixStay)
{
    // Prefix matching is case-sensitive, and an entry without the prefix stays.
    put(oldFolder(), "PaleLantern.sqlite");
    put(oldFolder(), "notes.txt");
    moveLegacyData();
    EXPECT_EQ(names(oldFolder()), (QStringList{"PaleLantern.sqlite", "notes.txt"}));
    EXPECT_TRUE(names(newFolder()).isEmpty());
}

TEST_F(DataFolderTest, anEmptyOldFolderIsRemovedAndTheNewOneMade)
{
    QDir().mkpath(oldFolder());
    moveLegacyData();
    EXPECT_FALSE(QFileInfo::exists(oldFolder()));
    EXPECT_TRUE(QFileInfo(newFolder()).isDir());
}

TEST_F(DataFolderTest, somethingUnderTheOldNameThatIsNotAFolderIsLeftAlone)
{
    // A file under the old folder's name is neither moved nor deleted.
    put(support(), "Pale Lantern", "a file");
    moveLegacyData();
    EXPECT_EQ(names(support()), QStringList{"Pale Lantern"});
    EXPECT_EQ(contents(support(), "Pale Lantern"), "a file");
}

// Refuses to move one chosen entry, and can refuse the second listing.
class FailingFileManager : public FileManager {
public:
    // File name whose rename throws StorageError; every other rename goes through.
    QString refusedMove;
    bool refuseSecondListing = false;

    void move(const QString& from, const QString& to) override
    {
        if (QFileInfo(from).fileName() == refusedMove)
            throw StorageError(StorageError::Kind::fileSystem, "could not move " + from);
        FileManager::move(from, to);
    }

    QStringList entryNames(const QString& folder) const override
    {
        // listings_ counts calls, so only the second listing throws and the first one still finds
        // the entries.
        if (listings_++ == 1 && refuseSecondListing)
            throw StorageError(StorageError::Kind::fileSystem, "could not list " + folder);
        return FileManager::entryNames(folder);
    }

private:
    // Mutable because entryNames is const.
    mutable int listings_ = 0;
};

TEST_F(DataFolderTest, aFailedMoveKeepsEarlierMovesAndPutsTheHalfMovedDatabaseBack)
{
    put(oldFolder(), "palelantern-settings.txt");
    put(oldFolder(), "palelantern.sqlite");
    put(oldFolder(), "palelantern.sqlite-wal");
    FailingFileManager fileManager;
    // The settings file moves on its own first; then the database's rename succeeds and its wal's
    // fails.
    fileManager.refusedMove = "palelantern.sqlite-wal";

    // The StorageError comes out of moveLegacyData.
    EXPECT_THROW(DataFolder::moveLegacyData(support(), fileManager), StorageError);

    // The earlier separate move stays, and the database is renamed back so it stays beside its
    // wal.
    EXPECT_EQ(names(newFolder()), QStringList{"brindo-settings.txt"});
    EXPECT_EQ(names(oldFolder()), (QStringList{"palelantern.sqlite", "palelantern.sqlite-wal"}));
}

// Stands for a kill: the move stops at the chosen rename and nothing after it
// runs, not even the putting back that a failed rename gets.
struct Killed {};

class KilledFileManager : public FileManager {
public:
    int movesBeforeKill = 1;

    void move(const QString& from, const QString& to) override
    {
        // Counts down: with 1 the first rename runs and the second throws Killed.
        if (movesBeforeKill-- == 0)
            throw Killed{};
        FileManager::move(from, to);
    }
};

// The former program was writing when it stopped: its database holds part of
// an unfinished change, and the journal beside it holds what undoes it.
void leaveInterruptedWrite(const QString& folder, const QString& name, const DayState& committed)
{
    QTemporaryDir work;
    const QString path = work.filePath(name);
    SQLiteTaskRepository(path).saveDay(committed);
    // A second connection keeps a transaction open while the files are copied.
    SQLite::Database writer(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    // Ten pages of cache against 200 rows of 2,000 bytes, about 400 kB, so the change cannot stay
    // in memory.
    writer.exec("PRAGMA cache_size = 10");
    writer.exec("BEGIN");
    writer.exec("UPDATE tasks SET title = 'half written'");
    // More than the cache holds, so that changed pages reach the file itself.
    for (int index = 0; index < 200; ++index)
        writer.exec("INSERT INTO settings (key, value) VALUES ('filler " + std::to_string(index) + "', '" +
                    std::string(2000, 'x') + "')");
    // The journal exists only while the write is open, so its presence shows the copies will catch
    // one.
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    QDir().mkpath(folder);
    // The copies are taken mid-transaction: a database holding part of the change, and the journal
    // that undoes it.
    ASSERT_TRUE(QFile::copy(path, QDir(folder).filePath(name)));
    ASSERT_TRUE(QFile::copy(path + "-journal", QDir(folder).filePath(name + "-journal")));
    // Only the work copy is rolled back, and it is left behind; the copies in the old folder keep
    // the unfinished state.
    writer.exec("ROLLBACK");
}

TEST_F(DataFolderTest, aMoveKilledBetweenItsRenamesLosesNoJournal)
{
    const DayState committed{.day = QStringLiteral("2024-03-10"),
                             .tasks = {TaskItem{.day = QStringLiteral("2024-03-10"),
                                                .title = QStringLiteral("kept"),
                                                .createdAt = QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC)}}};
    leaveInterruptedWrite(oldFolder(), "palelantern.sqlite", committed);

    // With the default count the kill lands after the first rename, leaving the pair split.
    KilledFileManager killer;
    try {
        DataFolder::moveLegacyData(support(), killer);
    } catch (const Killed&) {
    }
    // The next launch finishes the move and opens what arrived.
    moveLegacyData();

    std::unique_ptr<SQLiteTaskRepository> repository;
    // The lambda lets ASSERT_NO_THROW wrap the construction while repository outlives it.
    const auto opened = [&] { repository = std::make_unique<SQLiteTaskRepository>(DataFolder::databaseFile(support())); };
    ASSERT_NO_THROW(opened());
    // The half-written title is gone: the journal that came along undid the change.
    EXPECT_EQ(fixtures::titles(repository->loadDay(committed.day)), QStringList{"kept"});
    // The filler rows from the unfinished transaction are gone too.
    EXPECT_EQ(repository->setting(QStringLiteral("filler 0")), std::nullopt);
}

TEST_F(DataFolderTest, theOldFolderStaysWhenItCannotBeListedAgain)
{
    put(oldFolder(), "palelantern.sqlite");
    FailingFileManager fileManager;
    fileManager.refuseSecondListing = true;

    // No throw: the failed second listing only leaves the old folder in place after the database
    // has moved.
    DataFolder::moveLegacyData(support(), fileManager);

    EXPECT_EQ(names(newFolder()), QStringList{"brindo.sqlite"});
    EXPECT_TRUE(QFileInfo(oldFolder()).isDir());
}

// Points XDG_DATA_HOME elsewhere for one test and puts it back afterwards.
class ScopedDataHome : public test::ScopedEnvironment {
public:
    // The path is encoded for the file system before it goes into the environment.
    explicit ScopedDataHome(const QString& path) : ScopedEnvironment("XDG_DATA_HOME", QFile::encodeName(path)) {}
};

TEST_F(DataFolderTest, theDefaultLocationIsInTheUsersDataFolderAfterTheMove)
{
    const QString dataHome = support() + "/home/.local/share";
    put(dataHome + "/Pale Lantern", "palelantern.sqlite");
    ScopedDataHome home(dataHome);

    // Asking for the default path runs the move first: the old folder under the data home is gone
    // and only the new one remains.
    EXPECT_EQ(SQLiteTaskRepository::defaultFileURL(), dataHome + "/Brindo/brindo.sqlite");
    EXPECT_EQ(names(dataHome), QStringList{"Brindo"});
}

TEST_F(DataFolderTest, theUsersDataFolderIsCreatedWhenMissing)
{
    const QString dataHome = support() + "/fresh/share";
    ScopedDataHome home(dataHome);

    // The data home is created when missing, but not the application's folder inside it.
    EXPECT_EQ(DataFolder::applicationSupport(), dataHome);
    EXPECT_TRUE(QFileInfo(dataHome).isDir());
    EXPECT_FALSE(QFileInfo::exists(dataHome + "/Brindo"));
}

} // namespace
} // namespace brindo

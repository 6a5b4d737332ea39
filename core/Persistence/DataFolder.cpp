#include "core/Persistence/DataFolder.h"

#include "core/Persistence/StorageError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace brindo {

namespace {

bool isCompanion(const QString& name)
{
    const QStringList& suffixes = DataFolder::companionSuffixes();
    return std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString& suffix) { return name.endsWith(suffix); });
}

QString renamed(const QString& legacyName)
{
    return DataFolder::namePrefix + legacyName.mid(DataFolder::legacyNamePrefix.size());
}

// A database entry with the companions that sit beside it.
QStringList unitOf(const QString& name, const QStringList& names)
{
    QStringList unit{name};
    for (const QString& suffix : DataFolder::companionSuffixes()) {
        if (names.contains(name + suffix))
            unit << name + suffix;
    }
    return unit;
}

// Whether the new folder already holds the entry or any companion it might have.
bool isTaken(const QDir& newFolder, const QString& newName, const FileManager& fileManager)
{
    if (fileManager.exists(newFolder.filePath(newName)))
        return true;
    const QStringList& suffixes = DataFolder::companionSuffixes();
    return std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString& suffix) {
        return fileManager.exists(newFolder.filePath(newName + suffix));
    });
}

// A database with a journal or a write-ahead log beside it may hold a write
// that was interrupted: a hot journal must be rolled back into that very
// file, and a log belongs to it. Opening the database where it is and reading
// it lets SQLite settle both (roll back, or check the log in and remove it)
// before anything moves, so no moment of the move leaves a database apart
// from the journal it needs.
void recoverInPlace(const QString& database)
{
    // Only a file that SQLite wrote: SQLite would take the journal of
    // anything else for a broken one and delete it.
    static const QByteArray magic("SQLite format 3", 16);
    QFile file(database);
    if (!file.open(QIODevice::ReadOnly) || file.read(magic.size()) != magic)
        return;
    file.close();
    try {
        SQLite::Database db(QFile::encodeName(database).toStdString(), SQLite::OPEN_READWRITE);
        db.execAndGet("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& error) {
        // Not a database at all: there is nothing SQLite could recover, and
        // the entries move as they are.
        if ((error.getErrorCode() & 0xff) == SQLITE_NOTADB)
            return;
        throw StorageError::fromSQLite(error, QStringLiteral("recover %1 before moving it").arg(database));
    }
}

// The companions of `name` that are there now.
QStringList presentUnit(const QString& name, const QDir& folder, const FileManager& fileManager)
{
    QStringList unit{name};
    for (const QString& suffix : DataFolder::companionSuffixes()) {
        if (fileManager.exists(folder.filePath(name + suffix)))
            unit << name + suffix;
    }
    return unit;
}

void moveUnit(const QStringList& unit, const QDir& oldFolder, const QDir& newFolder, FileManager& fileManager)
{
    QStringList moved;
    try {
        for (const QString& name : unit) {
            fileManager.move(oldFolder.filePath(name), newFolder.filePath(renamed(name)));
            moved << name;
        }
    } catch (const StorageError&) {
        // A journal must never be parted from its database: put back what went.
        for (auto name = moved.crbegin(); name != moved.crend(); ++name) {
            try {
                fileManager.move(newFolder.filePath(renamed(*name)), oldFolder.filePath(*name));
            } catch (const StorageError&) {
            }
        }
        throw;
    }
}

} // namespace

const QStringList& DataFolder::companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

QString DataFolder::applicationSupport()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (location.isEmpty())
        throw StorageError(StorageError::Kind::fileSystem,
                           QStringLiteral("could not find the folder for application data"));
    FileManager().createFolder(location);
    return location;
}

QString DataFolder::applicationSupportPath()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return location.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/share")) : location;
}

QString DataFolder::folder(const QString& applicationSupport)
{
    return QDir(applicationSupport).filePath(folderName);
}

QString DataFolder::databaseFile(const QString& applicationSupport)
{
    return QDir(folder(applicationSupport)).filePath(databaseFileName);
}

void DataFolder::moveLegacyData(const QString& applicationSupport, FileManager& fileManager)
{
    const QString oldPath = QDir(applicationSupport).filePath(legacyFolderName);
    // Something under the old name that is not a folder holds none of our
    // data; failing on it would stop every launch.
    if (!fileManager.exists(oldPath) || !fileManager.isFolder(oldPath))
        return;
    const QDir oldFolder(oldPath);
    const QDir newFolder(folder(applicationSupport));
    fileManager.createFolder(newFolder.path());

    const QStringList names = fileManager.entryNames(oldFolder.path());
    for (const QString& name : names) {
        // Companions travel with their database; one without it stays.
        if (!name.startsWith(legacyNamePrefix) || isCompanion(name))
            continue;
        if (isTaken(newFolder, renamed(name), fileManager))
            continue;
        QStringList unit = unitOf(name, names);
        if (unit.size() > 1) {
            recoverInPlace(oldFolder.filePath(name));
            // What is left beside it now carries nothing the database needs;
            // it still travels with it, the database first.
            unit = presentUnit(name, oldFolder, fileManager);
        }
        moveUnit(unit, oldFolder, newFolder, fileManager);
    }

    QStringList remaining;
    try {
        remaining = fileManager.entryNames(oldFolder.path());
    } catch (const StorageError&) {
        return; // not knowing what is left, keep the folder for the next launch
    }
    if (std::all_of(remaining.cbegin(), remaining.cend(), [](const QString& name) { return name == finderMetadataName; }))
        fileManager.removeFolder(oldFolder.path());
}

} // namespace brindo

#include "core/Persistence/DataFolder.h"

#include "core/Persistence/StorageError.h"

#include <QDir>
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
        moveUnit(unitOf(name, names), oldFolder, newFolder, fileManager);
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

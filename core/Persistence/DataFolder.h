#pragma once

#include "core/Persistence/FileManager.h"

#include <QString>
#include <QStringList>

namespace brindo {

// Where brindo keeps its data: the folder "Brindo" in the user's data folder
// (~/.local/share), holding the database "brindo.sqlite". Data of brindo's
// former name, in the folder "Pale Lantern" under names beginning with
// "palelantern", is moved in at every launch before the database opens.
struct DataFolder {
    static inline const QString folderName = QStringLiteral("Brindo");
    static inline const QString databaseFileName = QStringLiteral("brindo.sqlite");
    static inline const QString namePrefix = QStringLiteral("brindo");
    static inline const QString legacyFolderName = QStringLiteral("Pale Lantern");
    static inline const QString legacyNamePrefix = QStringLiteral("palelantern");
    // Finder metadata: an old folder holding only these counts as empty.
    static inline const QString finderMetadataName = QStringLiteral(".DS_Store");

    // The files SQLite keeps beside a database ("-journal", "-wal", "-shm"):
    // they belong to that one database and move only together with it.
    static const QStringList& companionSuffixes();

    // The user's data folder, created when missing. Throws StorageError.
    static QString applicationSupport();
    // Where the user's data folder is meant to be, neither created nor
    // checked: for words about it when it cannot be used. Never throws.
    static QString applicationSupportPath();
    // The "Brindo" folder inside it (not created here).
    static QString folder(const QString& applicationSupport);
    // The database file inside that folder.
    static QString databaseFile(const QString& applicationSupport);

    // Moves each entry of `applicationSupport`/"Pale Lantern" whose name
    // begins with "palelantern" into the "Brindo" folder, "brindo" replacing
    // that prefix, and removes the old folder once only ".DS_Store" entries
    // remain. A database and its companions move as one, and only when none of
    // their new names is taken; a companion without its database stays put.
    // A database with companions is first opened where it is, so that SQLite
    // rolls back an interrupted write before the move: a kill between two
    // renames then parts no database from a journal it needs.
    // Existing data is never replaced. Something under the old name that is
    // not a folder is left alone. Throws StorageError when the new folder
    // cannot be made, the old one cannot be listed, a database cannot be
    // recovered or an entry cannot be moved; a database that failed half-way
    // is put back together first.
    static void moveLegacyData(const QString& applicationSupport, FileManager& fileManager);

    DataFolder() = delete;
};

} // namespace brindo

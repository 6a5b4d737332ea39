/*
 * Turns SQLite failures into StorageError kinds and plain-language reasons. fromSQLite picks the
 * extended code, masks it down to the primary code, lets kindOf choose the kind, and builds a
 * description from the action, the plain words and SQLite's own message. reason() later rebuilds
 * the same plain words from the stored kind and code, so the alert and the description agree.
 */
#include "core/Persistence/StorageError.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>

namespace brindo {

namespace {

// The low byte of an extended code is its primary code: SQLITE_READONLY_DIRECTORY masks to
// SQLITE_READONLY.
constexpr int primaryCodeMask = 0xff;

StorageError::Kind kindOf(int primaryCode, int systemErrno)
{
    switch (primaryCode) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StorageError::Kind::notADatabase;
    case SQLITE_READONLY:
        return StorageError::Kind::readOnly;
    case SQLITE_FULL:
        return StorageError::Kind::diskFull;
    // Out of space, over quota and a file too large all read as full; any other errno, 0 included,
    // is a file-system failure.
    case SQLITE_IOERR:
        if (systemErrno == ENOSPC || systemErrno == EDQUOT || systemErrno == EFBIG)
            return StorageError::Kind::diskFull;
        return StorageError::Kind::fileSystem;
    case SQLITE_BUSY:
        return StorageError::Kind::busy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return StorageError::Kind::fileSystem;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return StorageError::Kind::invalidValue;
    default:
        return StorageError::Kind::database;
    }
}

// `sqliteCode` is SQLite's extended code, 0 when the failure was not SQLite's.
QString plainWords(StorageError::Kind kind, int sqliteCode)
{
    switch (kind) {
    case StorageError::Kind::notADatabase:
        return QStringLiteral("the file is not a brindo database or it is damaged");
    case StorageError::Kind::readOnly:
        // A folder that takes no journal is the folder's modes to look at,
        // not the file's; where SQLite does not say, either may be.
        if (sqliteCode == SQLITE_READONLY_DIRECTORY)
            return QStringLiteral("the database's folder cannot be written");
        // An extended code equal to the bare primary code means SQLite gave no detail beyond the
        // file; any other code, or 0, gets the wording that covers both file and folder.
        if (sqliteCode == SQLITE_READONLY)
            return QStringLiteral("the database cannot be written");
        return QStringLiteral("the database or its folder cannot be written");
    case StorageError::Kind::diskFull:
        return QStringLiteral("the disk is full");
    case StorageError::Kind::fileSystem:
        return QStringLiteral("the file could not be read or written");
    case StorageError::Kind::invalidValue:
        return QStringLiteral("a value does not fit the database");
    case StorageError::Kind::inTheWay:
        return QStringLiteral("something that is not brindo's is in the way");
    case StorageError::Kind::folderInTheWay:
        return QStringLiteral("a folder stands where the database file should be");
    case StorageError::Kind::notAFolder:
        return QStringLiteral("a file or a link stands where brindo needs a folder");
    case StorageError::Kind::busy:
        return QStringLiteral("another program is using the task list");
    // These two kinds share the generic wording returned after the switch.
    case StorageError::Kind::newerSchema:
    case StorageError::Kind::database:
        break;
    }
    return QStringLiteral("the database failed");
}

} // namespace

StorageError::StorageError(Kind kind, const QString& description, int sqliteCode)
    : std::runtime_error(description.toStdString())
    , kind_(kind)
    , sqliteCode_(sqliteCode)
{
}

QString StorageError::reason() const
{
    return plainWords(kind_, sqliteCode_);
}

StorageError StorageError::fromSQLite(const SQLite::Exception& error, const QString& action, int systemErrno)
{
    // SQLiteCpp reports its own misuse with -1; keep that out of the code.
    const int code = error.getExtendedErrorCode() > 0 ? error.getExtendedErrorCode() : error.getErrorCode();
    // A code of 0 or below becomes primary code 0, which kindOf sends to its default (database),
    // and the stored code is 0.
    const Kind kind = kindOf(code > 0 ? code & primaryCodeMask : 0, systemErrno);
    return StorageError(kind,
                        QStringLiteral("could not %1: %2 (SQLite: %3)")
                            .arg(action, plainWords(kind, code), QString::fromUtf8(error.what())),
                        code > 0 ? code : 0);
}

} // namespace brindo

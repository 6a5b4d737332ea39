#pragma once

#include <QString>

#include <stdexcept>

namespace SQLite {
class Exception;
}

namespace brindo {

// Why the database or the data folder could not do what was asked. The
// description names what brindo was doing and what stood in the way, in words
// a user can act on ("could not save the day 2024-03-10: the disk is full"),
// for the log and the alert alike.
class StorageError : public std::runtime_error {
public:
    enum class Kind {
        notADatabase,   // the file is not an SQLite database, or it is damaged
        newerSchema,    // a newer brindo wrote it; we leave it untouched
        readOnly,       // the database, its folder or the lock may not be read or written (permissions, read-only disk)
        diskFull,       // no room left on the disk
        invalidValue,   // a stored value does not fit its field, or a value cannot be stored
        fileSystem,     // a file or folder could not be created, opened, listed or moved, for another reason
        inTheWay,       // something else lies at a path of brindo's own (a link, a folder): the user removes it
        folderInTheWay, // a folder stands where the database file should be: the user moves it away
        notAFolder,     // a file or a link stands where brindo needs a folder: the user moves it away
        busy,           // another program held the database for longer than brindo waits
        database,       // any other failure of SQLite
    };

    StorageError(Kind kind, const QString& description, int sqliteCode = 0);

    // A failure of SQLite while doing `action` ("save the day 2024-03-10").
    // `systemErrno` is the errno behind an I/O failure, when SQLite knows it:
    // a quota or file-size limit shows up as an I/O error, and it means full.
    static StorageError fromSQLite(const SQLite::Exception& error, const QString& action, int systemErrno = 0);

    Kind kind() const { return kind_; }
    QString description() const { return QString::fromUtf8(what()); }
    // Only what stood in the way, in plain words ("the disk is full"): what
    // the user is told when a change of theirs could not be saved.
    QString reason() const;
    // SQLite's extended result code; 0 when the failure was not SQLite's.
    int sqliteCode() const { return sqliteCode_; }

private:
    Kind kind_;
    int sqliteCode_;
};

} // namespace brindo

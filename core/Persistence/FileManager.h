#pragma once

#include <QString>
#include <QStringList>

namespace brindo {

// The few file-system operations the data folder needs, each with a clear
// StorageError where it can fail. The methods are virtual so that tests can
// make one of them fail at a chosen moment.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Whether anything is at the path, a dangling symbolic link included.
    virtual bool exists(const QString& path) const;
    // Whether the path is a folder (or a link to one).
    virtual bool isFolder(const QString& path) const;
    // Creates the folder and any missing parents; an existing folder is fine.
    virtual void createFolder(const QString& path);
    // The names directly inside a folder, hidden ones included, sorted.
    virtual QStringList entryNames(const QString& folder) const;
    // Renames within one file system; never replaces what is at `to`.
    virtual void move(const QString& from, const QString& to);
    // Removes a folder with everything in it; false when that failed.
    virtual bool removeFolder(const QString& path);
};

} // namespace brindo

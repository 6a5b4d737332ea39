#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brindo {

// The few file-system operations the data folder needs, each with a clear
// StorageError where it can fail. The methods are virtual so that tests can
// make one of them fail at a chosen moment.
class FileManager {
public:
    // Something that is not a folder, standing where a folder is needed.
    struct NotAFolder {
        enum class What { file, linkToAFile, brokenLink, other };
        QString path; // the folder asked for, or a folder above it
        What what;
        QString name;       // what it is, in words: "a file", "a broken link", "a named pipe"
        QString linkTarget; // where a broken link points, as an absolute path
    };
    // What stands at `folder`, or at a folder above it, in place of a folder:
    // the first from the top. Nothing when each is a folder, a link to one, or
    // not there yet (or out of this user's sight).
    static std::optional<NotAFolder> notAFolderAt(const QString& folder);

    virtual ~FileManager() = default;

    // Whether anything is at the path, a dangling symbolic link included.
    virtual bool exists(const QString& path) const;
    // Whether the path is a folder (or a link to one).
    virtual bool isFolder(const QString& path) const;
    // Creates the folder and any missing parents; an existing folder is fine.
    // A file or a link that stands where one of them should be fails it as
    // StorageError::Kind::notAFolder, which names it.
    virtual void createFolder(const QString& path);
    // The names directly inside a folder, hidden ones included, sorted.
    virtual QStringList entryNames(const QString& folder) const;
    // Renames within one file system; never replaces what is at `to`.
    virtual void move(const QString& from, const QString& to);
    // Removes a folder with everything in it; false when that failed.
    virtual bool removeFolder(const QString& path);
};

} // namespace brindo

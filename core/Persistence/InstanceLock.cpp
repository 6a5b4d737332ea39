#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brindo {

namespace {

// Held for as long as brindo runs, so its age says nothing: only a holder
// that is no longer running makes the lock stale.
constexpr int neverStale = 0;

} // namespace

InstanceLock::InstanceLock(const QString& folder)
    : folder_(folder)
    , path_(QDir(folder).filePath(fileName))
    , lock_(path_)
{
    lock_.setStaleLockTime(neverStale);
}

bool InstanceLock::tryLock()
{
    if (lock_.isLocked())
        return true;
    FileManager().createFolder(folder_);
    if (lock_.tryLock())
        return true;
    if (lock_.error() == QLockFile::LockFailedError && removeOwnerlessLock() && lock_.tryLock())
        return true;
    switch (lock_.error()) {
    case QLockFile::LockFailedError:
        return false;
    case QLockFile::PermissionError:
        throw StorageError(StorageError::Kind::readOnly,
                           QStringLiteral("could not take the lock in %1: the folder cannot be written").arg(folder_));
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    throw StorageError(StorageError::Kind::fileSystem,
                       QStringLiteral("could not take the lock in %1: the lock file could not be written").arg(folder_));
}

bool InstanceLock::removeOwnerlessLock()
{
    // A file that names its owner is judged by QLockFile: stale once that
    // process is gone. Only an empty or unreadable one is ours to judge.
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock_.getLockInfo(&pid, &host, &application))
        return false;

    const QByteArray path = QFile::encodeName(path_);
    const int file = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return errno == ENOENT; // gone meanwhile: try again
    // The owner holds the file locked from the moment it creates it, before it
    // writes its name, until it ends: a file nobody holds was left behind.
    // Removed while we hold it, so that no launch can take it in between.
    const bool removed = ::flock(file, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0;
    ::close(file);
    return removed;
}

} // namespace brindo

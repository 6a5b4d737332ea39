#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"

#include <QDir>

namespace brindo {

namespace {

// Held for as long as brindo runs, so its age says nothing: only a holder
// that is no longer running makes the lock stale.
constexpr int neverStale = 0;

} // namespace

InstanceLock::InstanceLock(const QString& folder)
    : folder_(folder)
    , lock_(QDir(folder).filePath(fileName))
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

} // namespace brindo

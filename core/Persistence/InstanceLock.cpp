#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace brindo {

namespace {

StorageError lockError(const QString& folder, int error)
{
    StorageError::Kind kind = StorageError::Kind::fileSystem;
    QString reason;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        kind = StorageError::Kind::diskFull;
        reason = QStringLiteral("the disk is full");
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        kind = StorageError::Kind::readOnly;
        reason = QStringLiteral("the folder cannot be written");
        break;
    default:
        reason = QString::fromLocal8Bit(std::generic_category().message(error));
        break;
    }
    return StorageError(kind, QStringLiteral("could not take the lock in %1: %2").arg(folder, reason));
}

// Whether a running process holds the lock on the file at `path`: asked
// where the file cannot be opened for writing, so that a brindo that runs in
// a folder that became read-only still turns a second launch away.
bool heldByAnother(const QByteArray& path)
{
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(file);
    return held;
}

// What a reader of the file learns about its holder; the lock itself is the
// kernel's and does not depend on it.
QByteArray ownerText()
{
    return QByteArray::number(::getpid()) + "\nbrindo\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

bool writeAll(int file, const QByteArray& text)
{
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(file, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

} // namespace

InstanceLock::InstanceLock(const QString& folder)
    : folder_(folder)
    , path_(QDir(folder).filePath(fileName))
{
}

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::tryLock()
{
    if (isLocked())
        return true;
    FileManager().createFolder(folder_);

    const QByteArray path = QFile::encodeName(path_);
    // Never created exclusively and never removed: every launch opens the
    // same file, so the kernel's lock alone decides, with no moment in which
    // two launches could each hold a file of their own.
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        const int error = errno;
        if (heldByAnother(path))
            return false;
        throw lockError(folder_, error);
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file);
        if (error == EWOULDBLOCK)
            return false;
        throw lockError(folder_, error);
    }
    // Ours: whatever an earlier holder wrote gives way to our name. A disk
    // too full for these few bytes is too full for the database as well.
    if (::ftruncate(file, 0) != 0 || !writeAll(file, ownerText())) {
        const int error = errno;
        ::close(file);
        throw lockError(folder_, error);
    }
    file_ = file;
    return true;
}

void InstanceLock::unlock()
{
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
}

} // namespace brindo

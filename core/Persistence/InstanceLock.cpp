#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brindo {

namespace {

StorageError lockError(const QString& folder, StorageError::Kind kind, const QString& reason)
{
    return StorageError(kind, QStringLiteral("could not take the lock in %1: %2").arg(folder, reason));
}

// A failure that has nothing to do with what lies at the lock's path.
StorageError lockError(const QString& folder, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return lockError(folder, StorageError::Kind::diskFull, QStringLiteral("the disk is full"));
    case EROFS:
    case EACCES:
    case EPERM:
        return lockError(folder, StorageError::Kind::readOnly, QStringLiteral("the folder cannot be written"));
    default:
        return lockError(folder, StorageError::Kind::fileSystem,
                         QString::fromLocal8Bit(std::generic_category().message(error)));
    }
}

// What lies at the lock's path in place of a file, named so that the user
// knows what to look for and remove.
QString whatIsThere(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

StorageError notAFile(const QString& folder, const QString& path, mode_t mode)
{
    return lockError(folder, StorageError::Kind::inTheWay, QStringLiteral("%1 is %2").arg(path, whatIsThere(mode)));
}

// Whether a running process holds the lock on the file at `path`: asked
// where the file cannot be opened for writing, so that a brindo that runs in
// a folder that became read-only still turns a second launch away.
bool heldByAnother(const QByteArray& path)
{
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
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
    // two launches could each hold a file of their own. A link at the path is
    // never followed: the lock's text would overwrite whatever it points to.
    // Nor does a pipe or a device there make the launch wait.
    const int file =
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (file < 0) {
        const int error = errno;
        if (heldByAnother(path))
            return false;
        throw openFailure(error);
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        throw notAFile(folder_, path_, status.st_mode);
    }
    // A second name for the file is a link too, one O_NOFOLLOW cannot see:
    // the lock's text would overwrite the file under its other name. A lock
    // that brindo made, even one a crash left behind, has only its own name.
    if (status.st_nlink > 1) {
        ::close(file);
        throw lockError(folder_, StorageError::Kind::inTheWay, QStringLiteral("%1 is a hard link").arg(path_));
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

StorageError InstanceLock::openFailure(int error) const
{
    struct stat status {};
    const int found = ::lstat(QFile::encodeName(path_).constData(), &status) == 0 ? 0 : errno;
    const bool somethingThere = found == 0;
    switch (error) {
    case ELOOP:
    case EISDIR:
    case ENXIO:
        // A link, a folder, or a socket or pipe that cannot be opened as a file.
        if (somethingThere && !S_ISREG(status.st_mode))
            return notAFile(folder_, path_, status.st_mode);
        break;
    case EACCES:
    case EPERM:
        // A file that is there but refuses us is the file's doing, not the
        // folder's: the folder let us find it. It is opened to be read and
        // written, and is named for the right it lacks, asked as this process
        // is, with its effective rights.
        if (somethingThere) {
            const bool unreadable =
                ::faccessat(AT_FDCWD, QFile::encodeName(path_).constData(), R_OK, AT_EACCESS) != 0 &&
                (errno == EACCES || errno == EPERM);
            return lockError(folder_, StorageError::Kind::readOnly,
                             (unreadable ? QStringLiteral("the file %1 cannot be read")
                                         : QStringLiteral("the file %1 cannot be written"))
                                 .arg(path_));
        }
        // Not even looked into: a folder we may not enter is not merely one
        // we may not write.
        if (found == EACCES)
            return lockError(folder_, StorageError::Kind::readOnly, QStringLiteral("the folder cannot be read"));
        break;
    default:
        break;
    }
    return lockError(folder_, error);
}

void InstanceLock::unlock()
{
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
}

} // namespace brindo

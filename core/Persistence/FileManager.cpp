/*
 * Wraps the file-system calls the data folder needs, turning each failure into a StorageError
 * whose kind follows the system's error code. Paths go through Qt's file-name encoding before
 * reaching std::filesystem or POSIX calls. createFolder uses notAFolderAt to name what blocks a
 * folder, and move refuses to replace an existing target: atomically where the kernel supports it,
 * otherwise by checking first.
 */
#include "core/Persistence/FileManager.h"

#include "core/Persistence/StorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace brindo {

namespace {

std::filesystem::path pathOf(const QString& path)
{
    // Encoding with QFile::encodeName keeps paths byte-identical to what Qt's own file classes
    // would use.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// The kind follows the reason, so that what the user is advised to do fits
// it: a folder they may not write to is not a damaged file system.
StorageError::Kind kindOf(const std::error_code& error)
{
    // Codes from any other category are not errno values, so matching them against EACCES and the
    // rest would be meaningless.
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return StorageError::Kind::fileSystem;
    switch (error.value()) {
    case EACCES:
    case EPERM:
    case EROFS:
        return StorageError::Kind::readOnly;
    case ENOSPC:
    case EDQUOT:
        return StorageError::Kind::diskFull;
    default:
        return StorageError::Kind::fileSystem;
    }
}

StorageError fileSystemError(const QString& action, const std::error_code& error)
{
    return StorageError(kindOf(error), QStringLiteral("could not %1: %2").arg(action, reason(error)));
}

} // namespace

std::optional<FileManager::NotAFolder> FileManager::notAFolderAt(const QString& folder)
{
    using What = NotAFolder::What;
    const QString clean = QDir::cleanPath(folder);
    // Walking "/a//b/" after cleanPath gives "/a/b": path starts as "/", becomes "/a", then
    // "/a/b"; a relative "a/b" starts empty and becomes "a", then "a/b".
    QString path = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status {};
        // A part that cannot be looked at, missing or hidden, means nothing stands in the way from
        // here down.
        if (::lstat(encoded.constData(), &status) != 0)
            return std::nullopt;
        if (S_ISDIR(status.st_mode))
            continue;
        if (S_ISLNK(status.st_mode)) {
            struct stat target {};
            if (::stat(encoded.constData(), &target) == 0) {
                if (S_ISDIR(target.st_mode))
                    continue;
                return NotAFolder{path, What::linkToAFile, QStringLiteral("a link to a file"), {}};
            }
            // A link into a folder this user may not look in is not broken.
            const int unresolved = errno;
            // Only these codes mean the target is truly absent or unreachable by the link's own
            // fault; any other error, such as EACCES, counts as out of sight.
            if (unresolved != ENOENT && unresolved != ENOTDIR && unresolved != ELOOP)
                return std::nullopt;
            return NotAFolder{path, What::brokenLink, QStringLiteral("a broken link"), QFileInfo(path).symLinkTarget()};
        }
        if (S_ISFIFO(status.st_mode))
            return NotAFolder{path, What::other, QStringLiteral("a named pipe"), {}};
        if (S_ISSOCK(status.st_mode))
            return NotAFolder{path, What::other, QStringLiteral("a socket"), {}};
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return NotAFolder{path, What::other, QStringLiteral("a device"), {}};
        return NotAFolder{path, What::file, QStringLiteral("a file"), {}};
    }
    return std::nullopt;
}

bool FileManager::exists(const QString& path) const
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present; any error
    // reports absent.
    return std::filesystem::symlink_status(pathOf(path), error).type() != std::filesystem::file_type::not_found &&
           !error;
}

bool FileManager::isFolder(const QString& path) const
{
    std::error_code error;
    return std::filesystem::is_directory(pathOf(path), error);
}

void FileManager::createFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(pathOf(path), error);
    if (!error)
        return;
    const QString action = QStringLiteral("create the folder %1").arg(path);
    // The system says "Not a directory" or "File exists"; the user is told
    // what stands there, and where when it is a folder above this one.
    if (const std::optional<NotAFolder> standing = notAFolderAt(path)) {
        // "it" when the requested folder itself is blocked, otherwise the path of the blocking
        // ancestor.
        const QString where = standing->path == QDir::cleanPath(path) ? QStringLiteral("it") : standing->path;
        const QString to = standing->what == NotAFolder::What::brokenLink
            ? QStringLiteral(" to %1").arg(standing->linkTarget)
            : QString();
        throw StorageError(StorageError::Kind::notAFolder,
                           QStringLiteral("could not %1: %2 is %3%4").arg(action, where, standing->name, to));
    }
    throw fileSystemError(action, error);
}

QStringList FileManager::entryNames(const QString& folder) const
{
    std::error_code error;
    QStringList names;
    // Iteration stops at the first error, and the error is checked after the loop so a partial
    // listing is never returned.
    for (std::filesystem::directory_iterator entry(pathOf(folder), error), end; !error && entry != end;
         entry.increment(error))
        names << QFile::decodeName(QByteArray::fromStdString(entry->path().filename().string()));
    if (error)
        throw fileSystemError(QStringLiteral("list the folder %1").arg(folder), error);
    names.sort();
    return names;
}

void FileManager::move(const QString& from, const QString& to)
{
    const QString action = QStringLiteral("move %1 to %2").arg(from, to);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel refuses to replace an existing target, with no window
    // between looking and moving.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    // EINVAL or ENOSYS means the flag or the call itself is unsupported here; every other code is
    // a real failure of the rename.
    if (errno != EINVAL && errno != ENOSYS)
        throw fileSystemError(action, std::error_code(errno, std::generic_category()));

    // A file system without that guarantee: look first, then move.
    if (exists(to))
        throw fileSystemError(action, std::make_error_code(std::errc::file_exists));
    std::error_code error;
    std::filesystem::rename(pathOf(from), pathOf(to), error);
    if (error)
        throw fileSystemError(action, error);
}

bool FileManager::removeFolder(const QString& path)
{
    std::error_code error;
    // remove_all may remove part of the tree before failing; the caller then only learns false.
    std::filesystem::remove_all(pathOf(path), error);
    return !error;
}

} // namespace brindo

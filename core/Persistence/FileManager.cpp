#include "core/Persistence/FileManager.h"

#include "core/Persistence/StorageError.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace brindo {

namespace {

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

StorageError fileSystemError(const QString& action, const std::error_code& error)
{
    return StorageError(StorageError::Kind::fileSystem, QStringLiteral("could not %1: %2").arg(action, reason(error)));
}

} // namespace

bool FileManager::exists(const QString& path) const
{
    std::error_code error;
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
    if (error)
        throw fileSystemError(QStringLiteral("create the folder %1").arg(path), error);
}

QStringList FileManager::entryNames(const QString& folder) const
{
    std::error_code error;
    QStringList names;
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
    if (exists(to))
        throw fileSystemError(QStringLiteral("move %1 to %2").arg(from, to),
                              std::make_error_code(std::errc::file_exists));
    std::error_code error;
    std::filesystem::rename(pathOf(from), pathOf(to), error);
    if (error)
        throw fileSystemError(QStringLiteral("move %1 to %2").arg(from, to), error);
}

bool FileManager::removeFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(pathOf(path), error);
    return !error;
}

} // namespace brindo

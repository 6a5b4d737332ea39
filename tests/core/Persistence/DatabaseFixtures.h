#pragma once

#include "core/Model/DayFixtures.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"

#include <SQLiteCpp/Database.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brindo::fixtures {

inline const QString yesterday = QStringLiteral("2024-03-09");

// An open task of `day` that was never saved: no id yet.
inline TaskItem unsavedTask(const QString& title, const QString& day = today)
{
    TaskItem task = openTask(0, title);
    task.id.reset();
    task.day = day;
    return task;
}

// A database file in a fresh temporary folder, and a second, raw connection to
// it for what a test must arrange or inspect behind the repository's back.
class DatabaseFile {
public:
    DatabaseFile() : path_(dir_.filePath(QStringLiteral("brindo.sqlite"))) {}

    const QString& path() const { return path_; }
    QString folder() const { return dir_.path(); }

    std::unique_ptr<SQLiteTaskRepository> open() const { return std::make_unique<SQLiteTaskRepository>(path_); }

    SQLite::Database raw() const
    {
        return SQLite::Database(QFile::encodeName(path_).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }

    // One value of the first row of a query on the raw connection.
    std::string text(const std::string& query) const { return raw().execAndGet(query).getString(); }
    long long number(const std::string& query) const { return raw().execAndGet(query).getInt64(); }

    QByteArray bytes() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void write(const QByteArray& contents) const
    {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(contents);
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// The StorageError that `work` throws; nothing when it succeeds.
inline std::optional<StorageError> storageErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const StorageError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace brindo::fixtures

#pragma once

#include "core/Model/DayFixtures.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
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

// A day of `count` open tasks with long titles: it fills many pages.
inline DayState bigDay(const QString& key, int count)
{
    DayState day{.day = key};
    for (int index = 0; index < count; ++index)
        day.tasks << unsavedTask(QString(500, QChar('a' + index % 26)), key);
    return day;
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

// Garbles every other page of `file` after the first few, as a disk that
// failed throughout would: SQLite's check finds a problem on each of them.
// Only a file of many pages is damaged throughout.
inline void damageThroughout(const DatabaseFile& file)
{
    const qsizetype pageSize = file.number("PRAGMA page_size");
    QByteArray contents = file.bytes();
    quint32 noise = 2024;
    for (qsizetype page = 6; (page + 1) * pageSize <= contents.size(); page += 2) {
        for (qsizetype at = page * pageSize; at < (page + 1) * pageSize; at += 16) {
            noise = noise * 1664525u + 1013904223u;
            contents[at] = static_cast<char>(noise >> 24);
            contents[at + 1] = static_cast<char>(noise >> 16);
        }
    }
    file.write(contents);
}

// SQLite's own check of `file`, line by line: "ok" alone for a sound file.
inline QStringList quickCheck(const DatabaseFile& file)
{
    SQLite::Database raw = file.raw();
    SQLite::Statement check(raw, "PRAGMA quick_check");
    QStringList lines;
    try {
        while (check.executeStep())
            lines += QString::fromStdString(check.getColumn(0).getString()).split(QLatin1Char('\n'));
    } catch (const SQLite::Exception&) {
        // It may stumble on the damage after the lines it found.
    }
    return lines;
}

} // namespace brindo::fixtures

#pragma once

#include "core/Persistence/TaskRepository.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brindo {

// The task repository over one SQLite database file: the tasks of every kept
// day, one row per day for its skip count, and the settings as key and text.
// Every operation is one transaction on the one connection, on the calling
// thread; values are always bound, never written into the SQL. Failures throw
// StorageError, and a write that fails leaves the file as it was.
class SQLiteTaskRepository final : public TaskRepository {
public:
    // The schema's changes, oldest first, as the bookkeeping table records them.
    static const QStringList& migrationIdentifiers();
    // Our bookkeeping table: one row per applied change, column `identifier`.
    static constexpr const char* migrationTable = "brindo_migrations";
    // How long an operation waits for another program (a backup tool, a
    // reader, an editor in a transaction) to let go of the file before it
    // fails as busy.
    static constexpr int defaultBusyTimeoutMilliseconds = 5000;

    // Opens (creating when missing) the database at `fileURL`, checks its
    // pages and brings its schema up to date, each change in its own
    // transaction. Throws StorageError, and only that, when the folder cannot
    // be made, the file cannot be opened, is not a database, is damaged (a bad
    // page, a table or column its changes promise is missing) or was written
    // by a newer brindo (which it then leaves untouched), when the file or its
    // folder cannot be written, or when a change fails (that change is rolled
    // back and tried at the next launch). Another program holding the file,
    // whatever its lock, is waited for up to `busyTimeoutMilliseconds`, on
    // every statement from the first; then the error is of kind busy.
    explicit SQLiteTaskRepository(const QString& fileURL,
                                  int busyTimeoutMilliseconds = defaultBusyTimeoutMilliseconds);
    // A private database that lives in memory only, with the same schema.
    static std::unique_ptr<SQLiteTaskRepository> inMemory();
    // Where brindo keeps its database; moves a former data folder's files in
    // first (see DataFolder). Throws StorageError when the file system refuses.
    static QString defaultFileURL();

    ~SQLiteTaskRepository() override;
    SQLiteTaskRepository(const SQLiteTaskRepository&) = delete;
    SQLiteTaskRepository& operator=(const SQLiteTaskRepository&) = delete;

    DayState loadDay(const QString& day) override;
    QList<TaskItem> openTasks(const QString& before) override;
    QList<TaskItem> tasksAfter(const QString& day) override;
    std::optional<QString> latestDayWithTasks(const QString& before) override;
    void deleteDays(const QString& before) override;
    std::optional<QString> setting(const QString& key) override;
    void setSetting(const QString& key, const std::optional<QString>& to) override;
    DayState saveDay(const DayState& day) override;

private:
    struct Connection;

    SQLiteTaskRepository(const QByteArray& sqlitePath, const QString& shownName, int busyTimeoutMilliseconds);

    std::unique_ptr<Connection> dbQueue_;
};

} // namespace brindo

#pragma once

#include "core/Model/DayFixtures.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"
#include "core/TaskStore.h"
#include "platform/Observation/Observation.h"

#include <functional>
#include <memory>
#include <utility>

namespace brindo::fixtures {

// A repository that passes every call to another one, counts the saves, and
// fails the operations a test switches off.
class FlakyRepository : public TaskRepository {
public:
    explicit FlakyRepository(std::unique_ptr<TaskRepository> inner = SQLiteTaskRepository::inMemory())
        : inner_(std::move(inner))
    {
    }

    bool failLoads = false;
    bool failOpenTasks = false;
    bool failDeletes = false;
    bool failSettings = false;
    bool failSaves = false;
    int saves = 0;
    // Runs as each save starts, before it fails or goes through: where a
    // real save would wait on another program, a test looks around.
    std::function<void()> onSave = [] {};

    TaskRepository& inner() { return *inner_; }

    DayState loadDay(const QString& day) override
    {
        failIf(failLoads, "read the day");
        return inner_->loadDay(day);
    }
    QList<TaskItem> openTasks(const QString& before) override
    {
        failIf(failOpenTasks, "read the open tasks");
        return inner_->openTasks(before);
    }
    QList<TaskItem> tasksAfter(const QString& day) override
    {
        failIf(failOpenTasks, "read the tasks after");
        return inner_->tasksAfter(day);
    }
    std::optional<QString> latestDayWithTasks(const QString& before) override
    {
        failIf(failOpenTasks, "read the days");
        return inner_->latestDayWithTasks(before);
    }
    void deleteDays(const QString& before) override
    {
        failIf(failDeletes, "delete the days");
        inner_->deleteDays(before);
    }
    std::optional<QString> setting(const QString& key) override
    {
        failIf(failSettings, "read the setting");
        return inner_->setting(key);
    }
    void setSetting(const QString& key, const std::optional<QString>& to) override
    {
        failIf(failSettings, "save the setting");
        inner_->setSetting(key, to);
    }
    DayState saveDay(const DayState& day) override
    {
        onSave();
        failIf(failSaves, "save the day");
        ++saves;
        return inner_->saveDay(day);
    }

private:
    static void failIf(bool fail, const char* action)
    {
        if (fail)
            throw StorageError(StorageError::Kind::diskFull,
                               QStringLiteral("could not %1: the disk is full").arg(QLatin1String(action)));
    }

    std::unique_ptr<TaskRepository> inner_;
};

// Counts the real changes of what `read` reads from observed fields,
// following them from one change to the next.
class ChangeCounter {
public:
    explicit ChangeCounter(std::function<void()> read) : read_(std::move(read)) { arm(); }
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    int count = 0;

private:
    void arm()
    {
        withObservationTracking(read_, [this] {
            ++count;
            arm();
        });
    }

    std::function<void()> read_;
};

} // namespace brindo::fixtures

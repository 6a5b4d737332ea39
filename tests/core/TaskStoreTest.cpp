/*
 * Drives TaskStore through a FlakyRepository over SQLite, with a clock the fixture moves by
 * assigning now. After each operation the tests check three things together: the published state,
 * what the inner repository stored, and whether undo is offered. ChangeCounter counts observer
 * notifications, and FlakyRepository's switches make chosen calls throw StorageError. Together
 * they show that failed saves, loads, deletes and settings leave state, storage and undo as they
 * were. Moving now past four o'clock and calling refreshDay, or a change such as add, rolls the
 * day over: open tasks are carried in as leftovers, old days are pruned and the undo is dropped.
 */
#include "core/TaskStore.h"

#include "core/Model/DayFixtures.h"
#include "core/Model/TaskRuleError.h"
#include "core/Persistence/DatabaseFixtures.h"
#include "support/QtPrinters.h"
#include "core/StoreFixtures.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace brindo {
namespace {

using namespace fixtures;

// The day after the fixtures' today, 2024-03-10.
const QString tomorrow = QStringLiteral("2024-03-11");

// An instant in March 2024, in UTC. With utcDayClock the day turns at 04:00, so on(11, 3, 59)
// still belongs to the 10th and on(11, 4) to the 11th.
QDateTime on(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC);
}

// A task to seed directly into the repository. A done one gets completedAt at 09:30.
TaskItem storedTask(const QString& title, const QString& day, TaskItem::Status status = TaskItem::Status::open)
{
    TaskItem task = unsavedTask(title, day);
    task.status = status;
    if (status == TaskItem::Status::done)
        task.completedAt = at(9, 30);
    return task;
}

// A store over a repository the test can reach and break, at a moment the test sets.
class TaskStoreTest : public ::testing::Test {
protected:
    // The store's clock lambda reads this field on every call, so a test moves time simply by
    // assigning it.
    QDateTime now = at(9);
    // Points into the FlakyRepository that the store owns. It is valid only while that store
    // lives, and each makeStore replaces it.
    FlakyRepository* repository = nullptr;

    std::unique_ptr<TaskStore> makeStore(std::unique_ptr<FlakyRepository> flaky = std::make_unique<FlakyRepository>())
    {
        // The pointer is taken before the move hands ownership to the store.
        repository = flaky.get();
        return std::make_unique<TaskStore>(std::move(flaky), utcDayClock(), [this] { return now; });
    }

    // A store whose today holds the given open tasks, saved, with nothing to undo.
    std::unique_ptr<TaskStore> storeWith(const QStringList& titles)
    {
        auto flaky = std::make_unique<FlakyRepository>();
        DayState day{.day = today};
        for (const QString& title : titles)
            day.tasks << storedTask(title, today);
        // Seeds through inner(), so the seed is not counted as a save and cannot be made to fail.
        // The store then opens on it with nothing to undo.
        flaky->inner().saveDay(day);
        return makeStore(std::move(flaky));
    }

    // Finds a task id by title in the published state. A missing title records a failure and
    // returns -1 so the test can go on.
    qint64 idOf(const TaskStore& store, const QString& title) const
    {
        for (const TaskItem& task : store.state().tasks) {
            if (task.title == title)
                return *task.id;
        }
        ADD_FAILURE() << "no task " << title.toStdString();
        return -1;
    }
};

// Construction loads today, and the published state equals what the repository holds.
TEST_F(TaskStoreTest, opensOnTodayAsStoredWithNothingToUndo)
{
    auto store = storeWith({"write", "read"});
    EXPECT_EQ(store->state().day, today);
    EXPECT_EQ(titles(store->state()), (QStringList{"write", "read"}));
    EXPECT_EQ(store->state(), repository->inner().loadDay(today));
    EXPECT_FALSE(store->canUndo());
}

// The first load's StorageError escapes the constructor, so no store ever exists without a day.
TEST_F(TaskStoreTest, aStoreWhoseFirstLoadFailsIsNotCreated)
{
    auto flaky = std::make_unique<FlakyRepository>();
    flaky->failLoads = true;
    EXPECT_THROW(makeStore(std::move(flaky)), StorageError);
}

// One add must save once and notify each observer once. "30m" sets a 30-minute length, and as the
// only open task it is current, with its timer running since now.
TEST_F(TaskStoreTest, aChangeIsSavedPublishedOnceAndCanBeUndone)
{
    auto store = makeStore();
    // The counters are armed before the change, so they count only its notifications.
    ChangeCounter stateChanges([&] { (void)store->state(); });
    ChangeCounter undoChanges([&] { (void)store->canUndo(); });

    store->add(QStringLiteral("stretch 30m"), false);

    ASSERT_EQ(store->state().tasks.size(), 1);
    const TaskItem& added = store->state().tasks.first();
    EXPECT_EQ(added.id, 1);
    EXPECT_EQ(added.durationMinutes, 30);
    EXPECT_EQ(added.runningSince, now); // the current task's timer runs
    EXPECT_EQ(store->state(), repository->inner().loadDay(today));
    EXPECT_TRUE(store->canUndo());
    EXPECT_EQ(stateChanges.count, 1);
    EXPECT_EQ(undoChanges.count, 1);
    EXPECT_EQ(repository->saves, 1);
}

// Each request below asks for a state the store already has. b is already second, a is already
// current, a has no timer, there are no leftovers, and b is open. None of them may save, notify or
// replace the undo left by adding b.
TEST_F(TaskStoreTest, aChangeThatChangesNothingSavesNothingNotifiesNobodyAndKeepsTheUndo)
{
    auto store = storeWith({"a"});
    store->add(QStringLiteral("b"), false);
    const qint64 a = idOf(*store, "a");
    const qint64 b = idOf(*store, "b");
    const DayState before = store->state();
    const int saves = repository->saves;
    ChangeCounter changes([&] {
        (void)store->state();
        (void)store->canUndo();
    });
    const std::pair<const char*, std::function<void()>> noChanges[] = {
        {"move to its own place", [&] { store->move(b, 1); }},
        {"make the current task current", [&] { store->makeCurrent(a); }},
        {"extend a task without a timer", [&] { store->extendTimer(a, 10); }},
        {"bring in all without leftovers", [&] { store->bringInAll(); }},
        {"mark a task open that is open", [&] { store->setDone(false, b); }},
    };

    for (const auto& [name, change] : noChanges) {
        SCOPED_TRACE(name);
        change();
        EXPECT_EQ(store->state(), before);
        EXPECT_EQ(repository->saves, saves);
        EXPECT_EQ(changes.count, 0);
        EXPECT_TRUE(store->canUndo());
    }
}

// With no tasks there is no current task, so completeCurrent returns false and leaves saves and
// undo alone.
TEST_F(TaskStoreTest, finishingWithoutACurrentTaskAnswersFalseAndSavesNothing)
{
    auto store = makeStore();
    const int saves = repository->saves;
    EXPECT_FALSE(store->completeCurrent());
    EXPECT_EQ(repository->saves, saves);
    EXPECT_FALSE(store->canUndo());
}

// With skipsUsed already at the daily maximum, skip reports noSkipsLeft rather than throwing, and
// nothing is saved.
TEST_F(TaskStoreTest, aSkipWithoutSkipsLeftChangesNothing)
{
    auto flaky = std::make_unique<FlakyRepository>();
    flaky->inner().saveDay(DayState{.day = today, .tasks = {storedTask("a", today), storedTask("b", today)},
                                    .skipsUsed = DayState::maxSkipsPerDay});
    auto store = makeStore(std::move(flaky));
    const int saves = repository->saves;

    EXPECT_EQ(store->skip(), SkipOutcome::noSkipsLeft);
    EXPECT_EQ(repository->saves, saves);
    EXPECT_FALSE(store->canUndo());
}

// Unknown id 99, a whitespace-only title and id -1 each throw TaskRuleError without saving. The
// undo from adding b survives all three.
TEST_F(TaskStoreTest, aRuleErrorLeavesStateUndoAndStorageAsTheyWere)
{
    auto store = storeWith({"a"});
    store->add(QStringLiteral("b"), false);
    const DayState before = store->state();
    const int saves = repository->saves;

    EXPECT_THROW(store->deleteTask(99), TaskRuleError);
    EXPECT_THROW(store->add(QStringLiteral("  \t "), false), TaskRuleError);
    EXPECT_THROW(store->setDone(true, -1), TaskRuleError);

    EXPECT_EQ(store->state(), before);
    EXPECT_TRUE(store->canUndo());
    EXPECT_EQ(repository->saves, saves);
}

// While saves fail, both a new change and an undo throw, nothing is published and the undo is
// kept. Once saves work again the same undo removes a.
TEST_F(TaskStoreTest, aFailedSaveThrowsAndLeavesStateAndUndoAsTheyWere)
{
    auto store = makeStore();
    store->add(QStringLiteral("a"), false);
    const DayState before = store->state();
    ChangeCounter changes([&] {
        (void)store->state();
        (void)store->canUndo();
    });
    repository->failSaves = true;

    EXPECT_THROW(store->add(QStringLiteral("b"), false), StorageError);
    EXPECT_THROW(store->undo(), StorageError);

    EXPECT_EQ(store->state(), before);
    EXPECT_TRUE(store->canUndo());
    EXPECT_EQ(changes.count, 0);
    repository->failSaves = false;
    store->undo();
    EXPECT_TRUE(store->state().tasks.isEmpty());
}

// Sets up a day with call's 30-minute timer running since 09:00, write, a done task, and old, left
// open on the 9th and shown in today's list to be brought in. At 09:40 call's time is up, so
// markNudged and the pause both have something to change.
TEST_F(TaskStoreTest, everyChangeThatCannotBeSavedLeavesTheDayAsStoredAndTheNextSavesOnlyItself)
{
    auto flaky = std::make_unique<FlakyRepository>();
    flaky->inner().saveDay(DayState{.day = QStringLiteral("2024-03-09"), .tasks = {storedTask("old", "2024-03-09")}});
    auto store = makeStore(std::move(flaky));
    store->add(QStringLiteral("call 30m"), false);
    store->add(QStringLiteral("write"), false);
    store->add(QStringLiteral("done one"), false);
    store->setDone(true, idOf(*store, "done one"));
    now = at(9, 40);
    const qint64 call = idOf(*store, "call");
    const qint64 write = idOf(*store, "write");
    const qint64 old = idOf(*store, "old");
    const DayState before = store->state();
    ASSERT_EQ(before, repository->inner().loadDay(today));
    ASSERT_TRUE(store->canUndo());

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"add", [&] { store->add(QStringLiteral("milk"), true); }},
        {"completeCurrent", [&] { store->completeCurrent(); }},
        {"setDone", [&] { store->setDone(true, write); }},
        {"reopen", [&] { store->setDone(false, idOf(*store, "done one")); }},
        {"skip", [&] { store->skip(); }},
        {"editTitle", [&] { store->editTitle(write, QStringLiteral("write more")); }},
        {"extendTimer", [&] { store->extendTimer(call, 10); }},
        {"delete", [&] { store->deleteTask(write); }},
        {"bringIn", [&] { store->bringIn(old); }},
        {"bringInAll", [&] { store->bringInAll(); }},
        {"move", [&] { store->move(write, 0); }},
        {"makeCurrent", [&] { store->makeCurrent(write); }},
        {"undo", [&] { store->undo(); }},
        {"markNudged", [&] { store->markNudged(call, NudgeKind::timeUp); }},
        {"pause", [&] { store->setTimersPaused(true); }},
    };
    // From here every change meets a failing save and must throw without touching state, storage
    // or the undo.
    repository->failSaves = true;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_THROW(change(), StorageError);
        // Nothing shows as done that was not saved, and nothing saved changed.
        EXPECT_EQ(store->state(), before);
        EXPECT_EQ(repository->inner().loadDay(today), before);
        EXPECT_TRUE(store->canUndo());
    }
    // The pause flag holds even after its call fails, as thePauseHoldsEvenWhenTheCallFails shows,
    // so it is cleared before the next saved change is checked.
    store->setTimersPaused(false);

    // A later change that is saved writes itself alone: no failed one rides along.
    repository->failSaves = false;
    // The tea add must save only itself. The order stays call, write, then tea before the done
    // task and the leftover, call keeps its length without a nudge, and no skip is counted.
    store->add(QStringLiteral("tea"), false);
    const DayState after = repository->inner().loadDay(today);
    EXPECT_EQ(after, store->state());
    EXPECT_EQ(titles(after), (QStringList{"call", "write", "tea", "done one", "old"}));
    EXPECT_EQ(after.tasks.first().durationMinutes, 30);
    EXPECT_FALSE(after.tasks.first().timeUpNudged);
    EXPECT_EQ(after.skipsUsed, 0);
}

// Undo holds one step: after a and b, undo returns to the state after a. A second undo neither
// saves nor notifies.
TEST_F(TaskStoreTest, undoingAfterTwoChangesReturnsToTheFirstAndOnlyOnce)
{
    auto store = makeStore();
    store->add(QStringLiteral("a"), false);
    const DayState afterFirst = store->state();
    store->add(QStringLiteral("b"), false);

    store->undo();
    EXPECT_EQ(store->state(), afterFirst);
    EXPECT_FALSE(store->canUndo());

    const int saves = repository->saves;
    ChangeCounter changes([&] { (void)store->state(); });
    store->undo();
    EXPECT_EQ(store->state(), afterFirst);
    EXPECT_EQ(repository->saves, saves);
    EXPECT_EQ(changes.count, 0);
}

// Undo saves the earlier list, so b returns under its old id and in its middle place, both in
// memory and on disk.
TEST_F(TaskStoreTest, undoingADeleteBringsTheTaskBackUnderItsIdAndPlace)
{
    auto store = storeWith({"a", "b", "c"});
    const DayState before = store->state();
    store->deleteTask(idOf(*store, "b"));
    EXPECT_EQ(titles(store->state()), (QStringList{"a", "c"}));

    store->undo();

    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(repository->inner().loadDay(today), before);
}

// Adding with true puts b at the top. Undo saves the earlier list, which deletes b's row.
TEST_F(TaskStoreTest, undoingAnAddRemovesItsRow)
{
    auto store = storeWith({"a"});
    store->add(QStringLiteral("b"), true);
    EXPECT_EQ(titles(store->state()), (QStringList{"b", "a"}));

    store->undo();

    EXPECT_EQ(titles(repository->inner().loadDay(today)), QStringList{"a"});
}

// Discarding notifies once. The second discard finds nothing to drop and stays silent.
TEST_F(TaskStoreTest, discardingTheUndoTellsItsObservers)
{
    auto store = storeWith({"a"});
    store->deleteTask(idOf(*store, "a"));
    ChangeCounter undoChanges([&] { (void)store->canUndo(); });

    store->discardUndo();
    store->discardUndo();

    EXPECT_FALSE(store->canUndo());
    EXPECT_EQ(undoChanges.count, 1);
}

// The nudge and the pause change the state without becoming undo steps, so undo goes back to
// before "other" was added. The restored task has timeUpNudged false as it was then, but its timer
// stays paused: 09:00 to 09:30 is banked as 1800 seconds.
TEST_F(TaskStoreTest, nudgesAndPausesAreNotUndoStepsButUndoRestoresTheirFlags)
{
    auto store = makeStore();
    store->add(QStringLiteral("call 30m"), false);
    store->add(QStringLiteral("other"), false);
    const qint64 call = idOf(*store, "call");

    now = at(9, 30);
    store->markNudged(call, NudgeKind::timeUp);
    EXPECT_TRUE(store->state().tasks.first().timeUpNudged);
    EXPECT_TRUE(store->pendingNudges().isEmpty());
    store->setTimersPaused(true);
    EXPECT_TRUE(store->canUndo());

    store->undo();

    EXPECT_EQ(titles(store->state()), QStringList{"call"});
    const TaskItem& restored = store->state().tasks.first();
    EXPECT_FALSE(restored.timeUpNudged);
    // Undo settles the timers for now: still paused, the run banked.
    EXPECT_EQ(restored.runningSince, std::nullopt);
    EXPECT_EQ(restored.focusSeconds, 1800);
}

// Pausing at 09:10 banks the 600 seconds run since 09:00 and clears runningSince, and the repeated
// pause saves nothing. Resuming at 09:20 starts a new run, so the time-up falls at 09:40: 10
// minutes spent plus 20 left.
TEST_F(TaskStoreTest, pausingBanksTheRunAndResumingStartsANewOne)
{
    auto store = makeStore();
    store->add(QStringLiteral("focus 30m"), false);
    const int saves = repository->saves;

    now = at(9, 10);
    store->setTimersPaused(true);
    store->setTimersPaused(true);
    EXPECT_EQ(repository->saves, saves + 1);
    EXPECT_EQ(store->state().tasks.first().focusSeconds, 600);
    EXPECT_EQ(store->state().tasks.first().runningSince, std::nullopt);

    now = at(9, 20);
    store->setTimersPaused(false);
    EXPECT_EQ(store->state().tasks.first().runningSince, at(9, 20));
    EXPECT_EQ(store->state().tasks.first().focusSeconds, 600);
    EXPECT_EQ(store->pendingNudges().first().dueAt, at(9, 40));
}

// At 05:00 on the 11th the pause must first roll the day, and that failing load throws. The paused
// flag is kept anyway, so the later refresh carries the task into the 11th with no timer running.
TEST_F(TaskStoreTest, thePauseHoldsEvenWhenTheCallFails)
{
    auto store = makeStore();
    store->add(QStringLiteral("focus 30m"), false);
    now = on(11, 5);
    repository->failLoads = true;

    EXPECT_THROW(store->setTimersPaused(true), StorageError);
    EXPECT_EQ(store->state().day, today);

    repository->failLoads = false;
    store->refreshDay();
    ASSERT_EQ(store->state().day, tomorrow);
    EXPECT_EQ(store->state().tasks.first().runningSince, std::nullopt);
}

// 03:59 on the 11th still belongs to the 10th, so refreshDay keeps today and the undo.
TEST_F(TaskStoreTest, theNightBeforeFourStillBelongsToTheDay)
{
    auto store = storeWith({"a"});
    store->deleteTask(idOf(*store, "a"));
    now = on(11, 3, 59);

    store->refreshDay();

    EXPECT_EQ(store->state().day, today);
    EXPECT_TRUE(store->canUndo());
}

// At 04:00 the 11th begins. Both open tasks are carried in as leftovers under their ids with
// carriedFrom set to the 10th, the done task stays on the 10th, and the undo is dropped, so undo
// cannot reach back into the old day.
TEST_F(TaskStoreTest, aNewDayCarriesOpenTasksInAsLeftoversAndDropsTheUndo)
{
    auto flaky = std::make_unique<FlakyRepository>();
    flaky->inner().saveDay(DayState{.day = today,
                                    .tasks = {storedTask("open", today),
                                              storedTask("finished", today, TaskItem::Status::done)}});
    auto store = makeStore(std::move(flaky));
    store->add(QStringLiteral("later 20m"), false);
    const qint64 openID = idOf(*store, "open");
    now = on(11, 4);

    store->refreshDay();

    EXPECT_EQ(store->state().day, tomorrow);
    EXPECT_EQ(titles(store->state()), (QStringList{"open", "later"}));
    EXPECT_EQ(store->state().leftovers().size(), 2);
    EXPECT_EQ(store->state().tasks.first().id, openID);
    EXPECT_EQ(store->state().tasks.first().carriedFrom, today);
    EXPECT_EQ(store->state().currentTask(), std::nullopt); // leftovers wait to be brought in
    EXPECT_FALSE(store->canUndo());
    EXPECT_EQ(titles(repository->inner().loadDay(today)), QStringList{"finished"});
    EXPECT_EQ(store->state(), repository->inner().loadDay(tomorrow));

    const DayState carried = store->state();
    store->undo();
    EXPECT_EQ(store->state(), carried);
}

// The rollover takes in the 11th's planned task and the carried task, and starts planned's timer
// at now, all in a single save.
TEST_F(TaskStoreTest, aNewDayCarriesInAndStartsItsTimerInOneSave)
{
    auto store = storeWith({"open"});
    // Saved once the store holds today: on opening, a later day's tasks
    // would have been taken back into today.
    TaskItem planned = storedTask("planned", tomorrow);
    planned.durationMinutes = 20;
    repository->inner().saveDay(DayState{.day = tomorrow, .tasks = {planned}});
    const int saves = repository->saves;
    now = on(11, 9);

    store->refreshDay();

    EXPECT_EQ(repository->saves, saves + 1);
    EXPECT_EQ(titles(store->state()), (QStringList{"planned", "open"}));
    EXPECT_EQ(store->state().tasks.first().runningSince, now);
    EXPECT_EQ(store->state(), repository->inner().loadDay(tomorrow));
}

// ignored is carried to the 11th but never brought in. At the next rollover only brought moves on,
// with carriedFrom the 11th, while ignored stays stored on the 11th.
TEST_F(TaskStoreTest, aLeftoverNotBroughtInIsNotCarriedAgain)
{
    auto store = storeWith({"ignored", "brought"});
    now = on(11, 9);
    store->refreshDay();
    store->bringIn(idOf(*store, "brought"));

    now = on(12, 9);
    store->refreshDay();

    EXPECT_EQ(titles(store->state()), QStringList{"brought"});
    EXPECT_EQ(store->state().tasks.first().carriedFrom, tomorrow);
    EXPECT_EQ(titles(repository->inner().loadDay(tomorrow)), QStringList{"ignored"});
}

// Opening on the 10th prunes days more than a week back: the 2nd goes and the 3rd stays.
TEST_F(TaskStoreTest, daysBeforeTheLastWeekAreDeleted)
{
    auto flaky = std::make_unique<FlakyRepository>();
    for (const char* day : {"2024-03-02", "2024-03-03"}) {
        const QString key = QString::fromLatin1(day);
        flaky->inner().saveDay(DayState{.day = key, .tasks = {storedTask("done", key, TaskItem::Status::done)}});
    }
    auto store = makeStore(std::move(flaky));

    EXPECT_TRUE(repository->inner().loadDay("2024-03-02").tasks.isEmpty());
    EXPECT_EQ(titles(repository->inner().loadDay("2024-03-03")), QStringList{"done"});
}

// A hardware clock a year ahead at boot, corrected a little later: every
// day held before stays, and today's open tasks, those carried ahead and one
// added meanwhile come back into today.
TEST_F(TaskStoreTest, aClockSetAheadAndBackLosesNothing)
{
    const QString yesterdayKey = QStringLiteral("2024-03-09");
    auto flaky = std::make_unique<FlakyRepository>();
    QStringList heldDays;
    // A done task on each day from the 3rd to the 9th; every one of them must survive the clock's
    // jump ahead and back.
    for (int day = 3; day <= 9; ++day) {
        const QString key = QStringLiteral("2024-03-%1").arg(day, 2, 10, QChar(u'0'));
        flaky->inner().saveDay(DayState{.day = key, .tasks = {storedTask("done " + key, key, TaskItem::Status::done)}});
        heldDays << key;
    }
    flaky->inner().saveDay(DayState{.day = today,
                                    .tasks = {storedTask("first", today), storedTask("second", today),
                                              storedTask("finished", today, TaskItem::Status::done)}});
    auto store = makeStore(std::move(flaky));
    // Left open yesterday after today was opened: the jump carries it ahead.
    repository->inner().saveDay(DayState{.day = yesterdayKey,
                                         .tasks = {storedTask("done " + yesterdayKey, yesterdayKey,
                                                              TaskItem::Status::done),
                                                   storedTask("from yesterday", yesterdayKey)}});
    const qint64 firstID = idOf(*store, "first");

    // A year ahead, refreshDay rolls to 2025-03-10, and the checks at the end show that none of
    // the held days were pruned.
    now = QDateTime(QDate(2025, 3, 10), QTime(8, 0), Qt::UTC);
    store->refreshDay();
    ASSERT_EQ(store->state().day, "2025-03-10");
    store->add(QStringLiteral("while ahead"), false);
    // Back at 08:05 on the 10th, the store returns to today and takes back the tasks held on the
    // day ahead, leaving none after today.
    now = on(10, 8, 5);
    store->refreshDay();

    EXPECT_EQ(store->state().day, today);
    // In the order the day ahead showed them, its own task first.
    ASSERT_EQ(titles(store->state()), (QStringList{"while ahead", "first", "second", "finished", "from yesterday"}));
    EXPECT_EQ(store->state().tasks[1].id, firstID);
    // first is back on its own day, so its carriedFrom is cleared. Only the task from yesterday
    // remains a leftover.
    EXPECT_EQ(store->state().tasks[1].carriedFrom, std::nullopt);
    EXPECT_EQ(store->state().leftovers().size(), 1);
    EXPECT_EQ(store->state().tasks.last().carriedFrom, yesterdayKey);
    EXPECT_EQ(store->state(), repository->inner().loadDay(today));
    EXPECT_TRUE(repository->inner().tasksAfter(today).isEmpty());
    for (const QString& key : std::as_const(heldDays))
        EXPECT_EQ(titles(repository->inner().loadDay(key)), QStringList{"done " + key}) << key.toStdString();
}

// Away for a month, the old week stays until tasks are kept on a new day;
// from then on the week's retention holds as always.
TEST_F(TaskStoreTest, aDayFarPastTheStoredDaysPrunesOnceTasksAreKeptOnANewDay)
{
    auto store = storeWith({"open"});
    // A done task on the 5th, within a week of the 10th.
    repository->inner().saveDay(
        DayState{.day = "2024-03-05", .tasks = {storedTask("done", "2024-03-05", TaskItem::Status::done)}});
    // A month later the first refresh carries open in but keeps the 5th. After the next day's
    // refresh, with tasks now stored on April 10th, the 5th is pruned, and open stays stored on
    // the 10th as a leftover not brought in.
    now = QDateTime(QDate(2024, 4, 10), QTime(9, 0), Qt::UTC);

    store->refreshDay();
    EXPECT_EQ(titles(store->state()), QStringList{"open"});
    EXPECT_EQ(titles(repository->inner().loadDay("2024-03-05")), QStringList{"done"});

    now = QDateTime(QDate(2024, 4, 11), QTime(9, 0), Qt::UTC);
    store->refreshDay();
    EXPECT_TRUE(repository->inner().loadDay("2024-03-05").tasks.isEmpty());
    EXPECT_TRUE(repository->inner().loadDay(today).tasks.isEmpty());
    EXPECT_EQ(titles(repository->inner().loadDay("2024-04-10")), QStringList{"open"});
}

// With deletes failing, the rollover throws and the store stays on the 10th. The next refresh
// completes the rollover, with open carried in once.
TEST_F(TaskStoreTest, aRefreshThatFailsHalfWayIsCompletedByTheNext)
{
    auto store = storeWith({"open"});
    now = on(11, 9);
    repository->failDeletes = true;

    EXPECT_THROW(store->refreshDay(), StorageError);
    EXPECT_EQ(store->state().day, today);

    repository->failDeletes = false;
    store->refreshDay();
    EXPECT_EQ(store->state().day, tomorrow);
    EXPECT_EQ(titles(store->state()), QStringList{"open"});
    EXPECT_EQ(store->state().tasks.first().carriedFrom, today);
}

// The store opens with both tasks readable, then spoiled's created_at is overwritten. The add at
// 09:00 on the 11th must roll the day first, and reading the spoiled leftover fails with
// invalidValue, so the state and the 10th's two rows stay as they were.
TEST_F(TaskStoreTest, anUnreadableLeftoverStopsTheRolloverAndLosesNothing)
{
    DatabaseFile file;
    {
        auto seed = file.open();
        seed->saveDay(DayState{.day = today, .tasks = {storedTask("spoiled", today), storedTask("fine", today)}});
    }
    auto store = makeStore(std::make_unique<FlakyRepository>(file.open()));
    const DayState before = store->state();
    file.raw().exec("UPDATE tasks SET created_at = 'tuesday' WHERE title = 'spoiled'");
    now = on(11, 9);

    const auto error = storageErrorOf([&] { store->add(QStringLiteral("new"), false); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StorageError::Kind::invalidValue);
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(file.number("SELECT count(*) FROM tasks WHERE day = '2024-03-10'"), 2);
}

// A title without an @ time gives none. At 15:00, 3pm has passed and 4pm has not, while 2:30am
// counts as the end of today, because the day runs until 04:00.
TEST_F(TaskStoreTest, whetherATypedTimeHasPassedToday)
{
    auto store = makeStore();
    now = at(15);
    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call mom")), std::nullopt);
    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call mom @3pm")), true);
    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call mom @4pm")), false);
    // After midnight a time before four is still ahead, at the end of the day.
    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call mom @2:30am")), false);
}

// At 04:05 on the 11th, 9am is judged on the new day and is still ahead. The add rolls the day
// over, and the reminder falls at 09:00 on the 11th.
TEST_F(TaskStoreTest, rightAfterRolloverATypedTimeCountsOnTheNewDay)
{
    auto store = makeStore();
    now = on(11, 4, 5);

    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call @9am")), false);
    store->add(QStringLiteral("call @9am"), false);

    EXPECT_EQ(store->state().day, tomorrow);
    EXPECT_FALSE(store->state().tasks.first().scheduledNudged);
    ASSERT_EQ(store->pendingNudges().size(), 1);
    EXPECT_EQ(store->pendingNudges().first().dueAt, on(11, 9));
}

// Just after midnight the day is still the evening's, which runs until 04:00:
// at 00:14 a morning time is the one that has passed, and a task with it comes
// without a reminder, while a time before four is still ahead, that night.
TEST_F(TaskStoreTest, justAfterMidnightAMorningTimeHasPassedAndANightTimeIsAhead)
{
    // now is set before the store is made, so it opens at 00:14 on the 11th, still on the 10th's
    // day.
    now = on(11, 0, 14);
    auto store = makeStore();

    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("call @9am")), true);
    EXPECT_EQ(store->scheduleHasPassed(QStringLiteral("sleep @2am")), false);
    store->add(QStringLiteral("call @9am"), false);
    store->add(QStringLiteral("sleep @2am"), false);

    EXPECT_EQ(store->state().day, today);
    // Only sleep gets a pending reminder, due at 02:00 on the 11th; call was added already marked
    // as nudged.
    ASSERT_EQ(store->pendingNudges().size(), 1);
    EXPECT_EQ(store->pendingNudges().first().taskID, idOf(*store, QStringLiteral("sleep")));
    EXPECT_EQ(store->pendingNudges().first().dueAt, on(11, 2));
}

// A passed time sets scheduledNudged at once, so no reminder is pending.
TEST_F(TaskStoreTest, aTimeAlreadyPassedIsAddedWithoutAReminderDue)
{
    auto store = makeStore();
    now = at(15);
    store->add(QStringLiteral("call @9am"), false);
    EXPECT_TRUE(store->state().tasks.first().scheduledNudged);
    EXPECT_TRUE(store->pendingNudges().isEmpty());
}

// Settings pass through to the repository. A failed read gives none instead of throwing, a failed
// write throws, and neither creates an undo step.
TEST_F(TaskStoreTest, settingsPassThroughAndAFailedReadIsAbsent)
{
    auto store = makeStore();
    store->setSetting("checkin.on", QStringLiteral("off"));
    EXPECT_EQ(store->setting("checkin.on"), QStringLiteral("off"));

    repository->failSettings = true;
    EXPECT_EQ(store->setting("checkin.on"), std::nullopt);
    EXPECT_THROW(store->setSetting("checkin.on", std::nullopt), StorageError);

    repository->failSettings = false;
    store->setSetting("checkin.on", std::nullopt);
    EXPECT_EQ(repository->inner().setting("checkin.on"), std::nullopt);
    EXPECT_FALSE(store->canUndo());
}

// Two stores open the same file in turn. The first pauses at 09:15 with 900 seconds banked and is
// destroyed; the second opens at 10:00, reads the banked time and starts the timer again at now.
TEST_F(TaskStoreTest, theDaySurvivesARestartWithItsTimerRunningAgain)
{
    DatabaseFile file;
    {
        auto store = makeStore(std::make_unique<FlakyRepository>(file.open()));
        store->add(QStringLiteral("write 45m"), false);
        now = at(9, 15);
        store->setTimersPaused(true);
    }
    now = at(10);
    auto store = makeStore(std::make_unique<FlakyRepository>(file.open()));

    const TaskItem& task = store->state().tasks.first();
    EXPECT_EQ(task.title, "write");
    EXPECT_EQ(task.focusSeconds, 900);
    EXPECT_EQ(task.runningSince, at(10));
}

} // namespace
} // namespace brindo

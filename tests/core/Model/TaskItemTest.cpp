#include "core/Model/TaskItem.h"

#include "core/Model/DayFixtures.h"
#include "core/Model/DecodingError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace brindo {
namespace {

using namespace fixtures;

TEST(TaskItem, elapsedSecondsDropTheFractionOfTheCurrentRun)
{
    const TaskItem task = timed(openTask(1, "a"), 30, at(10, 0, 0, 100), 100);
    EXPECT_EQ(task.elapsedSeconds(at(10, 1, 0, 0)), 159); // 59.9 s of running
    EXPECT_EQ(task.elapsedSeconds(at(10, 0, 0, 100)), 100);
}

TEST(TaskItem, aRunThatStartsAfterNowAddsNothing)
{
    const TaskItem task = timed(openTask(1, "a"), 30, at(11), 40);
    EXPECT_EQ(task.elapsedSeconds(at(10)), 40);
}

TEST(TaskItem, remainingSecondsGoNegativeOnceOverrunAndNeedALength)
{
    EXPECT_EQ(timed(openTask(1, "a"), 30, std::nullopt, 1900).remainingSeconds(at(10)), -100);
    EXPECT_EQ(timed(openTask(1, "a"), 30, at(10), 600).remainingSeconds(at(10, 5)), 30 * 60 - 900);
    EXPECT_EQ(openTask(1, "a").remainingSeconds(at(10)), std::nullopt);
}

// A damaged row can hold any integer; the counts stop at the ends of their
// range rather than wrap around (a "forever" timer must not read as overrun).
TEST(TaskItem, countsFromStoredExtremesStopAtTheEndsOfTheRange)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    EXPECT_EQ(timed(openTask(1, "a"), most).remainingSeconds(at(10)), most);
    EXPECT_EQ(timed(openTask(1, "a"), least).remainingSeconds(at(10)), least);
    EXPECT_EQ(timed(openTask(1, "a"), 30, std::nullopt, least + 1).remainingSeconds(at(10)), most);
    EXPECT_EQ(timed(openTask(1, "a"), 30, std::nullopt, most).remainingSeconds(at(10)), 1800 - most);
    EXPECT_EQ(timed(openTask(1, "a"), 30, at(10), most).elapsedSeconds(at(11)), most);
    EXPECT_EQ(timed(openTask(1, "a"), most / 60 + 1, at(10), least).remainingSeconds(at(11)), most);
}

TEST(TaskItem, statusBuildsOnlyFromItsExactRawText)
{
    EXPECT_EQ(taskStatusFromString("open"), TaskItem::Status::open);
    EXPECT_EQ(taskStatusFromString("done"), TaskItem::Status::done);
    EXPECT_EQ(taskStatusFromString("Done"), std::nullopt);
    EXPECT_EQ(taskStatusFromString("DONE"), std::nullopt);
    EXPECT_EQ(taskStatusFromString(""), std::nullopt);
    EXPECT_EQ(toString(TaskItem::Status::done), "done");
}

TEST(TaskItem, tasksDifferingInOneFlagAreNotEqual)
{
    TaskItem flagged = openTask(1, "a");
    flagged.timeUpNudged = true;
    EXPECT_NE(flagged, openTask(1, "a"));
    EXPECT_EQ(openTask(1, "a"), openTask(1, "a"));
}

TEST(TaskItem, derivedFlagsFollowStatusAndCarry)
{
    EXPECT_TRUE(openTask(1, "a").isOpenToday());
    EXPECT_FALSE(leftover(1, "a").isOpenToday());
    EXPECT_TRUE(leftover(1, "a").isLeftover());
    EXPECT_TRUE(doneTask(1, "a", at(10)).isDone());
    EXPECT_FALSE(doneTask(1, "a", at(10)).isOpenToday());
}

TEST(TaskItem, encodesUnderFieldNamesAndLeavesAbsentValuesOut)
{
    const QVariantMap record = openTask(7, "a").encoded();
    EXPECT_EQ(record.value("id").toLongLong(), 7);
    EXPECT_EQ(record.value("status").toString(), "open");
    EXPECT_EQ(record.value("createdAt").toDateTime(), at(9));
    for (const char* absent : {"completedAt", "durationMinutes", "runningSince", "scheduledMinute", "carriedFrom"})
        EXPECT_FALSE(record.contains(absent)) << absent;
    EXPECT_EQ(TaskItem::codingKeys().size(), 14);
    EXPECT_EQ(TaskItem::codingKeys().first(), "id");
    EXPECT_EQ(TaskItem::codingKeys().last(), "carriedFrom");
}

TEST(TaskItem, decodesWhatItEncodes)
{
    TaskItem full = timed(leftover(3, "write"), 45, at(10, 0, 0, 250), 12);
    full.status = TaskItem::Status::done;
    full.completedAt = at(11);
    full.scheduledMinute = 900;
    full.timeUpNudged = true;
    full.scheduledNudged = true;
    for (const TaskItem& task : {full, openTask(1, "a"), TaskItem{.title = "no id", .createdAt = at(8)}})
        EXPECT_EQ(TaskItem::decoded(task.encoded()), task) << task.title.toStdString();
}

TEST(TaskItem, decodingReadsNullAsAbsentAndStoredFlagsAsNumbers)
{
    QVariantMap record = openTask(1, "a").encoded();
    record.insert("completedAt", QVariant());
    record.insert("timeUpNudged", qint64(1));
    record.insert("scheduledNudged", qint64(0));
    const TaskItem task = TaskItem::decoded(record);
    EXPECT_EQ(task.completedAt, std::nullopt);
    EXPECT_TRUE(task.timeUpNudged);
    EXPECT_FALSE(task.scheduledNudged);
}

TEST(TaskItem, decodingFailsOnMissingOrUnreadableValues)
{
    const QVariantMap good = openTask(1, "a").encoded();
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap record = good;
        record.insert(key, value);
        return record;
    };
    QVariantMap missingTitle = good;
    missingTitle.remove("title");
    const std::initializer_list<std::pair<const char*, QVariantMap>> cases{
        {"title", missingTitle},
        {"status", with("status", "Done")},
        {"position", with("position", "three")},
        {"createdAt", with("createdAt", QVariant())},
        {"runningSince", with("runningSince", "2024-03-10")},
        {"timeUpNudged", with("timeUpNudged", qint64(2))},
        {"carriedFrom", with("carriedFrom", qint64(5))},
    };
    for (const auto& [key, record] : cases) {
        try {
            TaskItem::decoded(record);
            ADD_FAILURE() << "decoded despite a bad " << key;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.key(), key);
        }
    }
}

} // namespace
} // namespace brindo

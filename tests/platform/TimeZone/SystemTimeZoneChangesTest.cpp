/*
 * Tests SystemTimeZoneChanges, which watches a localtime path and emits TimeZoneChanges::changed
 * when the zone it points to differs. The fixture writes two zone files in a temporary folder and
 * links localtime to berlin before building the watcher, so the watcher starts from berlin.
 * Watching tests wait on the event loop for the spy to fill. The last test calls check() directly
 * and counts the signals at once.
 */
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/TimeZone/SystemTimeZoneChanges.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using namespace brindo;

namespace {

// The longest wait for a signal, in milliseconds.
constexpr int kWaitMs = 3000;

class SystemTimeZoneChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("berlin"), "TZif berlin");
        write(QStringLiteral("tokyo"), "TZif tokyo");
        // Made before the watcher, so its starting zone is berlin.
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("berlin")), localtime()));
        changes = std::make_unique<SystemTimeZoneChanges>(queue, localtime());
        // Made after the watcher, so it records only later signals.
        spy = std::make_unique<QSignalSpy>(changes.get(), &TimeZoneChanges::changed);
    }

    QString localtime() const { return dir.filePath(QStringLiteral("localtime")); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // What zone-setting tools do: a new link put in place of the old one.
    void relink(const QString& target)
    {
        const QString fresh = dir.filePath(QStringLiteral("localtime.new"));
        ASSERT_TRUE(QFile::link(dir.filePath(target), fresh));
        // rename replaces the old link in one step, so localtime never goes missing.
        ASSERT_EQ(::rename(fresh.toLocal8Bit().constData(), localtime().toLocal8Bit().constData()), 0);
    }

    // Declared first, so it is destroyed last, after the watcher and spy are gone.
    QTemporaryDir dir;
    QtMainQueue queue;
    std::unique_ptr<SystemTimeZoneChanges> changes;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(SystemTimeZoneChangesTest, aReplacedLinkIsHeardAndTheNewOneFollowed)
{
    relink(QStringLiteral("tokyo"));
    // qWaitFor runs the event loop, so the watcher can notice the new link.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy->count() > 0; }, kWaitMs));
    relink(QStringLiteral("berlin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy->count() > 1; }, kWaitMs));
}

TEST_F(SystemTimeZoneChangesTest, rewrittenContentIsHeard)
{
    // The link stays the same; only the bytes of its target change.
    write(QStringLiteral("berlin"), "TZif berlin, new rules");
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy->count() > 0; }, kWaitMs));
}

TEST_F(SystemTimeZoneChangesTest, reportsOnlyARealDifference)
{
    // A file beside localtime that is not its target must not count.
    write(QStringLiteral("hostname"), "box");
    changes->check();
    EXPECT_EQ(spy->count(), 0) << "another file in the folder";

    relink(QStringLiteral("tokyo"));
    changes->check();
    EXPECT_EQ(spy->count(), 1);
    // A second check with nothing new in between emits nothing.
    changes->check();
    EXPECT_EQ(spy->count(), 1) << "a second look at the same zone";

    // Another zone name with the same rules is still another zone.
    write(QStringLiteral("tokyo-copy"), "TZif tokyo");
    // Same bytes as tokyo, but a different target.
    relink(QStringLiteral("tokyo-copy"));
    changes->check();
    EXPECT_EQ(spy->count(), 2) << "a new target counts";
}

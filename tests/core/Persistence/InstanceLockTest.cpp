#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/StorageError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brindo {
namespace {

TEST(InstanceLock, aSecondInstanceIsTurnedAwayUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("share/Brindo");
    InstanceLock first(folder);
    InstanceLock second(folder);

    EXPECT_TRUE(first.tryLock());
    EXPECT_TRUE(QFileInfo::exists(folder + "/brindo.lock"));
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());

    first.unlock();
    EXPECT_TRUE(second.tryLock());
}

TEST(InstanceLock, aLongRunningInstanceKeepsItsLock)
{
    QTemporaryDir dir;
    InstanceLock first(dir.path());
    ASSERT_TRUE(first.tryLock());
    QFile held(dir.filePath("brindo.lock"));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_TRUE(held.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    held.close();

    InstanceLock second(dir.path());
    EXPECT_FALSE(second.tryLock());
}

TEST(InstanceLock, aLockLeftByAnInstanceThatIsGoneIsTakenOver)
{
    QTemporaryDir dir;
    QFile left(dir.filePath("brindo.lock"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // A process id that no running process has.
    left.write("2147483646\nbrindo\n\n");
    left.close();

    InstanceLock lock(dir.path());
    EXPECT_TRUE(lock.tryLock());
}

TEST(InstanceLock, aFolderThatCannotBeMadeIsAStorageError)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("Brindo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    InstanceLock lock(dir.filePath("Brindo"));
    EXPECT_THROW(lock.tryLock(), StorageError);
}

} // namespace
} // namespace brindo

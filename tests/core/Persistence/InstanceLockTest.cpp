#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/StorageError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>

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

// A launch killed right after it made the file leaves it empty: it names no
// owner, and it is taken over once nobody holds it.
TEST(InstanceLock, anEmptyLockLeftByAKilledLaunchIsTakenOver)
{
    for (const QByteArray& left : {QByteArray(), QByteArray("not a process\n")}) {
        SCOPED_TRACE(left.toStdString());
        QTemporaryDir dir;
        QFile file(dir.filePath("brindo.lock"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(left);
        file.close();

        InstanceLock lock(dir.path());
        EXPECT_TRUE(lock.tryLock());
        EXPECT_TRUE(lock.isLocked());
        InstanceLock second(dir.path());
        EXPECT_FALSE(second.tryLock());
    }
}

// A running launch holds its file from the moment it makes it, before it has
// written its name: that file is not taken.
TEST(InstanceLock, anEmptyLockThatARunningLaunchHoldsIsNotTaken)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("brindo.lock"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);

    InstanceLock lock(dir.path());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("brindo.lock")));

    file.close();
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

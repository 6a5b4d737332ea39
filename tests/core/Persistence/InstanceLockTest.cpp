#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/StorageError.h"
#include "support/ScratchMount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

namespace brindo {
namespace {

// What a brindo that is gone left behind: its name, a process id no running
// process has.
void leaveLock(const QString& folder)
{
    QDir().mkpath(folder);
    QFile left(QDir(folder).filePath(InstanceLock::fileName));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("2147483646\nbrindo\n\n");
}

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
    leaveLock(dir.path());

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

// Only a running brindo turns a launch away: a file left behind is taken
// wherever it lies, even on a disk with no room to remove or replace it.
TEST(InstanceLock, aLockLeftOnAFullDiskIsTakenOver)
{
    test::ScratchMount disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a scratch file system needs root";
    }
    const QString folder = disk.filePath("Brindo");
    leaveLock(folder);
    ASSERT_TRUE(disk.fill());

    InstanceLock lock(folder);
    EXPECT_TRUE(lock.tryLock());
    InstanceLock second(folder);
    EXPECT_FALSE(second.tryLock());
}

// A folder that cannot take the lock is a storage failure that says why,
// never "already running".
TEST(InstanceLock, aFolderThatCannotTakeTheLockIsAStorageErrorWithItsReason)
{
    struct Case {
        const char* name;
        bool lockLeft;
        bool full;
        bool readOnly;
        StorageError::Kind kind;
    };
    const Case cases[] = {
        {"a lock left in a read-only folder", true, false, true, StorageError::Kind::readOnly},
        {"a read-only folder without a lock", false, false, true, StorageError::Kind::readOnly},
        {"a full disk before the first launch", false, true, false, StorageError::Kind::diskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchMount disk;
        if (!disk.mounted()) {
            GTEST_SKIP() << "mounting a scratch file system needs root";
        }
        const QString folder = disk.filePath("Brindo");
        QDir().mkpath(folder);
        if (c.lockLeft) {
            leaveLock(folder);
        }
        if (c.full) {
            ASSERT_TRUE(disk.fill());
        }
        if (c.readOnly) {
            ASSERT_TRUE(disk.remountReadOnly());
        }

        InstanceLock lock(folder);
        std::optional<StorageError> error;
        try {
            EXPECT_FALSE(lock.tryLock()) << "taken";
        } catch (const StorageError& thrown) {
            error = thrown;
        }
        ASSERT_TRUE(error.has_value()) << "reported as another brindo running";
        EXPECT_EQ(error->kind(), c.kind) << error->description().toStdString();
        EXPECT_TRUE(error->description().startsWith("could not take the lock in " + folder))
            << error->description().toStdString();
        EXPECT_FALSE(lock.isLocked());
    }
}

// A brindo that runs keeps its lock when its folder becomes read-only: a
// second launch is still turned away, not told of a storage failure.
TEST(InstanceLock, aRunningHolderInAFolderThatBecameReadOnlyStillTurnsALaunchAway)
{
    test::ScratchMount disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a scratch file system needs root";
    }
    const QString folder = disk.filePath("Brindo");
    leaveLock(folder);
    // Held the way a running brindo holds it, through a descriptor that does
    // not keep the file system from turning read-only.
    const int holder = ::open(QFile::encodeName(QDir(folder).filePath(InstanceLock::fileName)).constData(),
                              O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(disk.remountReadOnly());

    InstanceLock lock(folder);
    EXPECT_FALSE(lock.tryLock());
    ::close(holder);
}

} // namespace
} // namespace brindo

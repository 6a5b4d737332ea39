#include "core/Persistence/InstanceLock.h"

#include "core/Persistence/StorageError.h"
#include "support/FileModesBind.h"
#include "support/ScratchMount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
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

// What tryLock threw; nothing when it took the lock or found it held.
std::optional<StorageError> lockFailure(InstanceLock& lock)
{
    try {
        lock.tryLock();
    } catch (const StorageError& error) {
        return error;
    }
    return std::nullopt;
}

// Tries the lock with file modes binding as they bind any user (the tests
// may run as root), then lets it go: what tryLock threw, and whether it took
// the lock.
void tryLockAsAUser(InstanceLock& lock, std::optional<StorageError>& error, bool& taken)
{
    const test::FileModesBind modesBind;
    ASSERT_TRUE(modesBind.binds());
    error = lockFailure(lock);
    taken = lock.isLocked();
    lock.unlock();
}

// Checks what tryLockAsAUser saw: the lock taken where `reason` is empty,
// otherwise refused as read-only, in `folder`, for that reason.
void expectTakenOrRefused(
    const std::optional<StorageError>& error, bool taken, const QString& folder, const QString& reason)
{
    if (reason.isEmpty()) {
        EXPECT_FALSE(error.has_value()) << error->description().toStdString();
        EXPECT_TRUE(taken);
        return;
    }
    ASSERT_TRUE(error.has_value()) << "the lock was taken";
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_EQ(error->description(), QStringLiteral("could not take the lock in %1: %2").arg(folder, reason));
    EXPECT_FALSE(taken);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Nothing at the lock's path but a file of its own is taken or written: a
// symbolic link is not followed, a second name of the user's file (a hard
// link) is not written through, and a pipe, a socket or a folder neither holds the
// launch up nor is used. Each is a storage failure that says what is there,
// and the user's file keeps its text.
TEST(InstanceLock, anythingButAFileOfItsOwnAtTheLockIsAStorageErrorAndIsLeftAsItWas)
{
    const QByteArray notesText = "call the bank\nbuy milk\n";
    struct Case {
        const char* name;
        // Makes it at `path`; `notes` is the user's file, made beforehand
        // when `notesExist`.
        std::function<bool(const QByteArray& path, const QByteArray& notes)> make;
        bool notesExist;
        const char* reason; // %1 is the lock file's path
        bool symbolicLinkLeft;
    };
    const auto symbolicLink = [](const QByteArray& path, const QByteArray& notes) {
        return ::symlink(notes.constData(), path.constData()) == 0;
    };
    const auto hardLink = [](const QByteArray& path, const QByteArray& notes) {
        return ::link(notes.constData(), path.constData()) == 0;
    };
    const auto pipe = [](const QByteArray& path, const QByteArray&) { return ::mkfifo(path.constData(), 0644) == 0; };
    const auto folder = [](const QByteArray& path, const QByteArray&) { return ::mkdir(path.constData(), 0755) == 0; };
    // A socket a program bound there and left: it cannot even be opened.
    const auto socket = [](const QByteArray& path, const QByteArray&) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool made = bound >= 0 && ::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (bound >= 0)
            ::close(bound);
        return made;
    };
    const Case cases[] = {
        {"a link to the user's notes", symbolicLink, true, "%1 is a symbolic link", true},
        {"a link to nothing", symbolicLink, false, "%1 is a symbolic link", true},
        {"a hard link to the user's notes", hardLink, true, "%1 is a hard link", false},
        {"a named pipe", pipe, false, "%1 is a named pipe", false},
        {"a folder", folder, false, "%1 is a folder", false},
        {"a socket", socket, false, "%1 is a socket", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("Brindo");
        QDir().mkpath(data);
        const QString notes = dir.filePath("notes.txt");
        if (c.notesExist) {
            QFile file(notes);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(notesText);
        }
        const QString path = QDir(data).filePath(InstanceLock::fileName);
        ASSERT_TRUE(c.make(QFile::encodeName(path), QFile::encodeName(notes)));

        InstanceLock lock(data);
        const std::optional<StorageError> error = lockFailure(lock);

        ASSERT_TRUE(error.has_value()) << "the lock was taken";
        EXPECT_EQ(error->kind(), StorageError::Kind::inTheWay);
        EXPECT_EQ(error->description(),
                  QStringLiteral("could not take the lock in %1: %2").arg(data, QString::fromUtf8(c.reason).arg(path)));
        EXPECT_FALSE(lock.isLocked());
        if (c.notesExist) {
            EXPECT_EQ(contentsOf(notes), notesText);
        } else {
            EXPECT_FALSE(QFileInfo::exists(notes));
        }
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.symbolicLinkLeft);
    }
}

// Whether the file or its folder stands in the way is told by what is at
// the lock's path when the open is refused.
TEST(InstanceLock, aRefusedOpenNamesTheFileWhenTheFileIsThereAndTheFolderWhenItIsNot)
{
    struct Case {
        const char* name;
        bool fileThere;
        int error;
        StorageError::Kind kind;
        QString reason; // %1 is the lock file's path
    };
    const Case cases[] = {
        {"a file without write permission", true, EACCES, StorageError::Kind::readOnly,
         "the file %1 cannot be written"},
        {"an immutable file", true, EPERM, StorageError::Kind::readOnly, "the file %1 cannot be written"},
        {"a folder without write permission", false, EACCES, StorageError::Kind::readOnly,
         "the folder cannot be written"},
        {"a read-only file system", true, EROFS, StorageError::Kind::readOnly, "the folder cannot be written"},
        {"a full disk", false, ENOSPC, StorageError::Kind::diskFull, "the disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (c.fileThere) {
            leaveLock(dir.path());
        }
        const QString path = dir.filePath(InstanceLock::fileName);

        const StorageError error = InstanceLock(dir.path()).openFailure(c.error);

        EXPECT_EQ(error.kind(), c.kind);
        const QString reason = c.reason.contains("%1") ? c.reason.arg(path) : c.reason;
        EXPECT_EQ(error.description(), QStringLiteral("could not take the lock in %1: %2").arg(dir.path(), reason));
    }
}

// A data folder whose modes refuse this user: one it may not enter cannot be
// read either, and is not said to be only unwritable; one it may enter but
// not write is; one it may enter and write takes the lock.
TEST(InstanceLock, aDataFolderWhoseModesRefuseThisUserSaysWhatItRefuses)
{
    struct Case {
        const char* name;
        QFile::Permissions permissions;
        const char* reason; // empty when the lock is taken
    };
    const Case cases[] = {
        {"mode 000", {}, "the folder cannot be read"},
        {"mode 0600, read and written but not entered", QFile::ReadOwner | QFile::WriteOwner,
         "the folder cannot be read"},
        {"mode 0500, entered and read but not written", QFile::ReadOwner | QFile::ExeOwner,
         "the folder cannot be written"},
        {"mode 0100, only entered", QFile::ExeOwner, "the folder cannot be written"},
        {"mode 0300, entered and written but not listed", QFile::WriteOwner | QFile::ExeOwner, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("Brindo");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QFile::setPermissions(data, c.permissions));

        InstanceLock lock(data);
        std::optional<StorageError> error;
        bool taken = false;
        ASSERT_NO_FATAL_FAILURE(tryLockAsAUser(lock, error, taken));
        ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        ASSERT_NO_FATAL_FAILURE(expectTakenOrRefused(error, taken, data, QLatin1String(c.reason)));
    }
}

// A lock file whose modes refuse this user, in a folder it may use: the
// file is named for the right it lacks, reading before writing, since the
// lock is opened for both; one it may read and write is taken.
TEST(InstanceLock, aLockFileWhoseModesRefuseThisUserSaysWhatItRefuses)
{
    struct Case {
        const char* name;
        QFile::Permissions permissions;
        const char* reason; // %1 is the lock file's path; empty when the lock is taken
    };
    const Case cases[] = {
        {"mode 0200, written but not read", QFile::WriteOwner, "the file %1 cannot be read"},
        {"mode 0400, read but not written", QFile::ReadOwner, "the file %1 cannot be written"},
        {"mode 000", {}, "the file %1 cannot be read"},
        {"mode 0600", QFile::ReadOwner | QFile::WriteOwner, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        leaveLock(dir.path());
        const QString path = dir.filePath(InstanceLock::fileName);
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));

        InstanceLock lock(dir.path());
        std::optional<StorageError> error;
        bool taken = false;
        ASSERT_NO_FATAL_FAILURE(tryLockAsAUser(lock, error, taken));

        const QString reason = *c.reason == '\0' ? QString() : QString::fromLatin1(c.reason).arg(path);
        ASSERT_NO_FATAL_FAILURE(expectTakenOrRefused(error, taken, dir.path(), reason));
    }
}

// The same with a real file that not even root may write: an immutable one,
// where the file system lets the attribute be set.
TEST(InstanceLock, anUnwritableLockFileInAWritableFolderIsNamed)
{
    QTemporaryDir dir;
    leaveLock(dir.path());
    const QString path = dir.filePath(InstanceLock::fileName);
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    int flags = 0;
    const bool immutable = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        ::close(file);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }

    InstanceLock lock(dir.path());
    const std::optional<StorageError> error = lockFailure(lock);

    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(file, FS_IOC_SETFLAGS, &flags);
    ::close(file);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), StorageError::Kind::readOnly);
    EXPECT_EQ(error->description(),
              QStringLiteral("could not take the lock in %1: the file %2 cannot be written").arg(dir.path(), path));
}

} // namespace
} // namespace brindo

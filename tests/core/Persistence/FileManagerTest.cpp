#include "core/Persistence/FileManager.h"

#include "core/Persistence/StorageError.h"
#include "support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace brindo {
namespace {

std::optional<StorageError> createFailure(const QString& path)
{
    try {
        FileManager().createFolder(path);
    } catch (const StorageError& error) {
        return error;
    }
    return std::nullopt;
}

bool writeNotes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("buy milk\n") == 9;
}

// Something that is not a folder where a folder is to be made, or where one
// above it should be, is told by what it is and where it stands, not by the
// system's "Not a directory" or "File exists"; it is left as it was.
TEST(FileManager, whatStandsWhereAFolderShouldBeIsToldAndLeftAsItWas)
{
    struct Case {
        const char* name;
        // The folder asked for and where the thing stands, under the
        // temporary folder.
        const char* folder;
        const char* at;
        std::function<bool(const QString& at, const QString& base)> make;
        // "%1" stands for the temporary folder.
        const char* reason;
        FileManager::NotAFolder::What what;
    };
    const auto file = [](const QString& at, const QString&) { return writeNotes(at); };
    const auto brokenLink = [](const QString& at, const QString& base) {
        return QFile::link(base + "/nowhere/Brindo", at);
    };
    const auto loop = [](const QString& at, const QString&) { return QFile::link(at, at); };
    const auto linkToAFile = [](const QString& at, const QString& base) {
        return writeNotes(base + "/notes.txt") && QFile::link(base + "/notes.txt", at);
    };
    const auto pipe = [](const QString& at, const QString&) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; };
    using What = FileManager::NotAFolder::What;
    const Case cases[] = {
        {"a file where the folder should be", "share/Brindo", "share/Brindo", file, "it is a file", What::file},
        {"a broken link where the folder should be", "share/Brindo", "share/Brindo", brokenLink,
         "it is a broken link to %1/nowhere/Brindo", What::brokenLink},
        {"a link to itself where the folder should be", "share/Brindo", "share/Brindo", loop,
         "it is a broken link to %1/share/Brindo", What::brokenLink},
        {"a link to a file where the folder should be", "share/Brindo", "share/Brindo", linkToAFile,
         "it is a link to a file", What::linkToAFile},
        {"a named pipe where the folder should be", "share/Brindo", "share/Brindo", pipe, "it is a named pipe",
         What::other},
        {"a file where the folder above should be", "share/Brindo", "share", file, "%1/share is a file", What::file},
        {"a broken link two folders above", "share/deep/Brindo", "share", brokenLink,
         "%1/share is a broken link to %1/nowhere/Brindo", What::brokenLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString at = dir.filePath(QLatin1String(c.at));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
        ASSERT_TRUE(c.make(at, dir.path()));
        const QString folder = dir.filePath(QLatin1String(c.folder));

        const std::optional<StorageError> error = createFailure(folder);

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), StorageError::Kind::notAFolder);
        EXPECT_EQ(error->description(), QStringLiteral("could not create the folder %1: %2")
                                            .arg(folder, QString::fromLatin1(c.reason).replace("%1", dir.path())));
        const std::optional<FileManager::NotAFolder> standing = FileManager::notAFolderAt(folder);
        ASSERT_TRUE(standing.has_value());
        EXPECT_EQ(standing->path, at);
        EXPECT_EQ(standing->what, c.what);
        EXPECT_TRUE(QFileInfo(at).isSymLink() || QFileInfo::exists(at));
        EXPECT_FALSE(QFileInfo(at).isDir());
        if (c.what == What::file) {
            QFile notes(at);
            ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
            EXPECT_EQ(notes.readAll(), "buy milk\n");
        }
    }
    // A folder, or a path with nothing in the way, has nothing to tell.
    QTemporaryDir dir;
    EXPECT_FALSE(FileManager::notAFolderAt(dir.path()).has_value());
    EXPECT_FALSE(FileManager::notAFolderAt(dir.filePath("share/Brindo")).has_value());
}

// A folder that cannot be made for another reason is told by that reason,
// which decides what the user is advised: a disk that may not be written is
// not a broken path.
TEST(FileManager, aFolderThatCannotBeMadeIsAFailureOfItsReason)
{
    test::ScratchMount disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a scratch file system needs root";
    }
    ASSERT_TRUE(disk.remountReadOnly());
    const std::optional<StorageError> readOnly = createFailure(disk.filePath(QStringLiteral("Brindo")));
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_EQ(readOnly->kind(), StorageError::Kind::readOnly);
    EXPECT_TRUE(readOnly->description().startsWith("could not create the folder " + disk.filePath("Brindo") + ": "))
        << readOnly->description().toStdString();
}

} // namespace
} // namespace brindo

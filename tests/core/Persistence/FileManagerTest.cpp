#include "core/Persistence/FileManager.h"

#include "core/Persistence/StorageError.h"
#include "support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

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

// A folder that cannot be made is told by its reason, which decides what the
// user is advised: a disk that may not be written is not a broken path.
TEST(FileManager, aFolderThatCannotBeMadeIsAFailureOfItsReason)
{
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<StorageError> notAFolder = createFailure(blocked + QStringLiteral("/Brindo"));
    ASSERT_TRUE(notAFolder.has_value());
    EXPECT_EQ(notAFolder->kind(), StorageError::Kind::fileSystem);
    EXPECT_TRUE(notAFolder->description().startsWith("could not create the folder " + blocked + "/Brindo: "))
        << notAFolder->description().toStdString();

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

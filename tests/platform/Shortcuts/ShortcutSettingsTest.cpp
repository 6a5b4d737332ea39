#include "platform/Log/Logger.h"
#include "platform/Shortcuts/ShortcutSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace brindo;

namespace {

const QString kCtrlAltY = QStringLiteral("{\"carbonKeyCode\":16,\"carbonModifiers\":6144}");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

// Files QSettings wrote read here, and what is written here reads back
// through QSettings as it was: the file's format is the desktop's.
TEST(ShortcutSettings, whatItWritesReadsBackThroughQSettingsWithEverythingElseInTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("shortcuts.conf");
    {
        QSettings earlier(path, QSettings::NativeFormat);
        earlier.setValue("shortcuts/add", kCtrlAltY);
        earlier.setValue("shortcuts/done", false);
        earlier.setValue("other/list", QStringList{"a", "b, c"});
    }
    FakeLogger log;
    ShortcutSettings settings(path, log);
    EXPECT_EQ(settings.value("shortcuts/add").toString(), kCtrlAltY);
    EXPECT_EQ(settings.value("shortcuts/done").toString(), "false");
    EXPECT_FALSE(settings.value("shortcuts/missing").isValid());

    settings.setValue("shortcuts/add", false);
    settings.setValue("shortcuts/done", "{\"carbonKeyCode\":3,\"carbonModifiers\":4096}");
    settings.remove({"shortcuts/absent"});
    EXPECT_TRUE(log.lines.empty());

    const QSettings reread(path, QSettings::NativeFormat);
    EXPECT_EQ(reread.value("shortcuts/add").toString(), "false");
    EXPECT_EQ(reread.value("shortcuts/done").toString(), "{\"carbonKeyCode\":3,\"carbonModifiers\":4096}");
    EXPECT_EQ(reread.value("other/list").toStringList(), (QStringList{"a", "b, c"}));
    EXPECT_TRUE(contents(path).contains("[shortcuts]\nadd=false\n")) << contents(path).toStdString();
}

// A launch that finds nothing to change writes nothing.
TEST(ShortcutSettings, changingNothingWritesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("shortcuts.conf");
    const QByteArray handWritten = "[shortcuts]\n; mine\nadd=false\n";
    write(path, handWritten);
    FakeLogger log;
    ShortcutSettings settings(path, log);
    settings.remove({"shortcuts/addTask", "shortcuts/tourNext"});
    settings.setValue("shortcuts/add", "false");
    EXPECT_EQ(contents(path), handWritten);
}

// A lock beside the file, as QSettings and other programs leave one, or a
// folder in its place, holds no write up: the file is replaced whole, and
// the lock is left alone.
TEST(ShortcutSettings, aLockBesideTheFileHoldsNoWriteUp)
{
    for (const bool lockIsFolder : {true, false}) {
        SCOPED_TRACE(lockIsFolder ? "a folder in the lock's place" : "a junk lock file");
        QTemporaryDir folder;
        const QString path = folder.filePath("shortcuts.conf");
        const QString lock = path + ".lock";
        write(path, "[shortcuts]\naddTask=x\n");
        if (lockIsFolder) {
            ASSERT_TRUE(QDir().mkdir(lock));
        } else {
            write(lock, "junk");
        }
        FakeLogger log;
        auto writing = std::async(std::launch::async, [&] {
            ShortcutSettings settings(path, log);
            settings.remove({"shortcuts/addTask"});
            settings.setValue("shortcuts/add", kCtrlAltY);
        });
        if (writing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the write waits on the lock";
            // Taking the lock away lets the waiting thread finish.
            QDir(lock).removeRecursively();
            QFile::remove(lock);
        }
        writing.get();
        EXPECT_TRUE(log.lines.empty());
        const QSettings reread(path, QSettings::NativeFormat);
        EXPECT_EQ(reread.allKeys(), QStringList{"shortcuts/add"});
        EXPECT_EQ(reread.value("shortcuts/add").toString(), kCtrlAltY);
        EXPECT_EQ(QFileInfo(lock).isDir(), lockIsFolder);
        EXPECT_EQ(contents(lock), lockIsFolder ? QByteArray() : QByteArray("junk"));
    }
}

// A file that cannot be written is logged each time; the values hold for
// this run all the same.
TEST(ShortcutSettings, aWriteThatFailsIsLoggedAndTheValuesStillHold)
{
    QTemporaryDir folder;
    // A regular file where the settings' folder should be.
    write(folder.filePath("brindo"), "not a folder");
    const QString path = folder.filePath("brindo/shortcuts.conf");
    FakeLogger log;
    ShortcutSettings settings(path, log);
    EXPECT_TRUE(log.lines.empty());

    settings.setValue("shortcuts/add", kCtrlAltY);
    EXPECT_EQ(settings.value("shortcuts/add").toString(), kCtrlAltY);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::error);
    EXPECT_TRUE(log.lines[0].message.startsWith("Could not save the shortcut choices to " + path + ": "))
        << log.lines[0].message.toStdString();
    EXPECT_TRUE(log.lines[0].message.endsWith("; they apply until brindo quits"))
        << log.lines[0].message.toStdString();

    settings.remove({"shortcuts/add"});
    EXPECT_FALSE(settings.contains("shortcuts/add"));
    EXPECT_EQ(log.lines.size(), 2u);
}

} // namespace

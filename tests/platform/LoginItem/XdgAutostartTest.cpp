#include "platform/LoginItem/LoginItemService.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindo;

namespace {

class XdgAutostartTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", (home.path() + "/config").toUtf8()};
    XdgAutostart service{QStringLiteral("app.brindo.Test"), QStringLiteral("brindo"), QStringLiteral("/opt/brindo/bin/brindo")};

    QString entryPath() const { return home.path() + "/config/autostart/app.brindo.Test.desktop"; }

    QByteArray read() const
    {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(XdgAutostartTest, registeringWritesTheEntryThatStartsTheProgram)
{
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    service.registerItem();
    EXPECT_EQ(service.entryPath(), entryPath());
    EXPECT_EQ(service.status(), LoginItemService::Status::enabled);
    const QByteArray text = read();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=/opt/brindo/bin/brindo\n"));
}

TEST_F(XdgAutostartTest, registeringAgainReplacesTheWholeEntryAndLeavesNoTemporaryFile)
{
    QDir().mkpath(home.path() + "/config/autostart");
    QFile stale(entryPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, 'x'));
    stale.close();

    service.registerItem();
    service.registerItem();

    EXPECT_EQ(read(), XdgAutostart::entry(QStringLiteral("brindo"), QStringLiteral("/opt/brindo/bin/brindo")));
    EXPECT_EQ(QDir(home.path() + "/config/autostart").entryList(QDir::Files | QDir::Hidden),
        QStringList{"app.brindo.Test.desktop"});
}

TEST_F(XdgAutostartTest, unregisteringRemovesTheEntryAndIsQuietWhenThereIsNone)
{
    service.registerItem();
    service.unregisterItem();
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    EXPECT_NO_THROW(service.unregisterItem());
}

TEST_F(XdgAutostartTest, aFolderThatCannotBeMadeIsAnErrorNotASilentSuccess)
{
    // A file where the autostart folder belongs.
    QDir().mkpath(home.path() + "/config");
    QFile blocker(home.path() + "/config/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(service.registerItem(), LoginItemError);
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
}

TEST(XdgAutostartFolderTest, fallsBackToDotConfigWithoutAnAbsoluteConfigHome)
{
    QTemporaryDir home;
    test::ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/path")}) {
        test::ScopedEnvironment configHome("XDG_CONFIG_HOME", value);
        EXPECT_EQ(XdgAutostart::autostartFolder(), home.path() + "/.config/autostart") << value.constData();
    }
}

TEST(XdgAutostartExecTest, programPathsAreQuotedAsDesktopEntriesAsk)
{
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/brindo", "/usr/bin/brindo"},
        {"/home/a b/brindo", "\"/home/a b/brindo\""},
        {"/opt/100%/brindo", "/opt/100%%/brindo"},
        {"/x/$HOME/brindo", "\"/x/\\\\$HOME/brindo\""},
        {"/x/\"q\"/brindo", "\"/x/\\\\\"q\\\\\"/brindo\""},
    };
    for (const auto& [program, exec] : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(program), exec) << program.toStdString();
    }
}

} // namespace

/*
 * Tests XdgAutostart, which starts the program at login by writing a desktop entry into the XDG
 * autostart folder. The fixture points XDG_CONFIG_HOME at a fresh temporary folder, so entryPath
 * and read look at exactly the file the service writes. The cases cover the entry's text,
 * rewriting and removing it, reading entries the desktop turned off, a folder that cannot be made,
 * and the quoting of the Exec line. readExecArgument parses that line back the way a desktop
 * would.
 */
#include "platform/LoginItem/LoginItemService.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindo;

namespace {

class XdgAutostartTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Members are built in declaration order, so home exists before its path is used here.
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", (home.path() + "/config").toUtf8()};
    // Built after configHome, so the variable is already set when the service is constructed.
    XdgAutostart service{QStringLiteral("app.brindo.Test"), QStringLiteral("brindo"), QStringLiteral("/opt/brindo/bin/brindo")};

    // The file name is the service's first argument plus ".desktop".
    QString entryPath() const { return home.path() + "/config/autostart/app.brindo.Test.desktop"; }

    QByteArray read() const
    {
        QFile file(entryPath());
        // A missing or unreadable entry reads as an empty array.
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
    // A stale file of 4096 bytes, longer than any entry. If the rewrite only overwrote the start,
    // the trailing x's would remain and the comparison below would fail.
    QDir().mkpath(home.path() + "/config/autostart");
    QFile stale(entryPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, 'x'));
    stale.close();

    service.registerItem();
    service.registerItem();

    EXPECT_EQ(read(), XdgAutostart::entry(QStringLiteral("brindo"), QStringLiteral("/opt/brindo/bin/brindo")));
    // QDir::Hidden is included so a leftover dot-named temporary file would also show up.
    EXPECT_EQ(QDir(home.path() + "/config/autostart").entryList(QDir::Files | QDir::Hidden),
        QStringList{"app.brindo.Test.desktop"});
}

TEST_F(XdgAutostartTest, unregisteringRemovesTheEntryAndIsQuietWhenThereIsNone)
{
    service.registerItem();
    service.unregisterItem();
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    // Unregistering with no entry present must not throw.
    EXPECT_NO_THROW(service.unregisterItem());
}

// What the desktop's own settings leave behind when they turn an entry off.
TEST_F(XdgAutostartTest, anEntryTurnedOffReadsAsOffUntilRegisteredAgain)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool on;
    };
    const Case cases[] = {
        {"ours as written", XdgAutostart::entry(QStringLiteral("brindo"), QStringLiteral("/opt/brindo/bin/brindo")), true},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=brindo\nHidden=true\n", false},
        {"hidden, spaced", "[Desktop Entry]\nExec=brindo\nHidden = true\n", false},
        {"hidden, last line without a break", "[Desktop Entry]\nExec=brindo\nHidden=true", false},
        {"not hidden", "[Desktop Entry]\nExec=brindo\nHidden=false\n", true},
        {"GNOME's switch off", "[Desktop Entry]\nExec=brindo\nX-GNOME-Autostart-enabled=false\n", false},
        {"hidden only in another group", "[Desktop Entry]\nExec=brindo\n[Desktop Action x]\nHidden=true\n", true},
        {"a comment", "[Desktop Entry]\nExec=brindo\n# Hidden=true\n", true},
    };
    QDir().mkpath(home.path() + "/config/autostart");
    // Each case truncates and rewrites the file, then checks that registering turns it back on.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(k.text);
        file.close();
        // Hidden=true (with or without spaces) or X-GNOME-Autostart-enabled=false counts as off
        // only inside [Desktop Entry]; the same text in another group or a comment does not.
        EXPECT_EQ(service.status(),
            k.on ? LoginItemService::Status::enabled : LoginItemService::Status::notRegistered);
        service.registerItem();
        EXPECT_EQ(service.status(), LoginItemService::Status::enabled) << "registering writes the entry afresh";
    }
}

TEST_F(XdgAutostartTest, aFolderThatCannotBeMadeIsAnErrorNotASilentSuccess)
{
    // A file where the autostart folder belongs.
    QDir().mkpath(home.path() + "/config");
    // A plain file named autostart stands where the folder must be made.
    QFile blocker(home.path() + "/config/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(service.registerItem(), LoginItemError);
    // A failed registration leaves no entry behind.
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
}

TEST(XdgAutostartFolderTest, fallsBackToDotConfigWithoutAnAbsoluteConfigHome)
{
    QTemporaryDir home;
    test::ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    // An unset value and a relative one are both passed over for HOME's .config folder.
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/path")}) {
        test::ScopedEnvironment configHome("XDG_CONFIG_HOME", value);
        EXPECT_EQ(XdgAutostart::autostartFolder(), home.path() + "/.config/autostart") << value.constData();
    }
}

TEST(XdgAutostartExecTest, programPathsAreQuotedAsDesktopEntriesAsk)
{
    // Spaces and quote characters force quoting, and % is doubled. $ and " get a backslash, and
    // that backslash is doubled again because the value also has string escapes. Newline and tab
    // are written as \n and \t.
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/brindo", "/usr/bin/brindo"},
        {"/home/a b/brindo", "\"/home/a b/brindo\""},
        {"/opt/100%/brindo", "/opt/100%%/brindo"},
        {"/x/$HOME/brindo", "\"/x/\\\\$HOME/brindo\""},
        {"/x/\"q\"/brindo", "\"/x/\\\\\"q\\\\\"/brindo\""},
        {"/x/it's/brindo", "\"/x/it's/brindo\""},
        {"/x/two\nlines/brindo", "\"/x/two\\nlines/brindo\""},
        {"/x/a\tb/brindo", "\"/x/a\\tb/brindo\""},
    };
    for (const auto& [program, exec] : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(program), exec) << program.toStdString();
    }
}

// Reads an Exec line's one argument back as a desktop reads it: the string
// value's escapes first, then the quoting, then the field codes.
QString readExecArgument(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        const QString escapes = QStringLiteral("sntr\\");
        const QString meanings = QStringLiteral(" \n\t\r\\");
        const qsizetype known = escapes.indexOf(next);
        unescaped += known >= 0 ? QString(meanings[known]) : QString(QLatin1Char('\\')) + next;
    }
    QString argument;
    // Quoting applies only when the text both starts and ends with a quote; the size check stops a
    // lone quote from counting as both ends.
    if (unescaped.startsWith(QLatin1Char('"')) && unescaped.endsWith(QLatin1Char('"')) && unescaped.size() >= 2) {
        const QString inner = unescaped.mid(1, unescaped.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // Inside quotes a backslash escapes only ", `, $ and \; any other backslash stays as
            // it is.
            if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()
                && QStringLiteral("\"`$\\").contains(inner[i + 1])) {
                ++i;
            } else if (inner[i] == QLatin1Char('"')) {
                // This marker never equals a program path, so the comparison in the test fails.
                return QStringLiteral("<an unescaped quote inside the quotes>");
            }
            argument += inner[i];
        }
    } else {
        argument = unescaped;
    }
    // Field codes come last: %% reads back as a single %.
    return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

TEST(XdgAutostartExecTest, theEntryStartsExactlyTheProgramWhateverItsPathHoldsOnOneLine)
{
    const QString programs[] = {
        "/usr/bin/brindo",
        "/home/Jo Smith/bin/brindo",
        "/x/\"quoted\"/brindo",
        "/x/it's/brindo",
        "/x/two\nlines/brindo",
        "/x/tab\there/brindo",
        "/x/back\\slash/brindo",
        "/x/$HOME and `date`/brindo",
        "/x/100%/%f/brindo",
        "/x/a;b|c&d>e<f~g*h?i#j(k)/brindo",
    };
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        const QString entry = QString::fromUtf8(XdgAutostart::entry(QStringLiteral("brindo"), program));
        // SkipEmptyParts drops the final empty piece after the last newline.
        const QStringList lines = entry.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList execLines = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
        ASSERT_EQ(execLines.size(), 1);
        // A newline escaping from the path would add a seventh line.
        EXPECT_EQ(lines.size(), 6) << "every key on a line of its own";
        // mid(5) drops the "Exec=" key.
        EXPECT_EQ(readExecArgument(execLines[0].mid(5)), program);
    }
}

} // namespace

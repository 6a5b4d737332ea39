/*
 * Checks how AppInfo reads its JSON: each of the four entries may be missing, and the updater
 * configuration needs both the feed and the key. It also checks where the file lies beside a bin
 * folder, that a missing file reads as a default AppInfo, and that toJson reads back unchanged.
 */
#include "platform/AppInfo/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brindo;

namespace {

// json is the file's content; expected lists identifier, version, feedURL and publicKey in that
// order.
struct EntriesCase {
    const char* name;
    QByteArray json;
    AppInfo expected;
    bool hasUpdater;
};

class AppInfoEntries : public ::testing::TestWithParam<EntriesCase> {};

const QString kFeed = QStringLiteral("https://example.org/appcast.xml");
const QString kKey = QStringLiteral("pk0123");

} // namespace

TEST_P(AppInfoEntries, readsEntriesAndNeedsBothUpdaterEntries)
{
    const EntriesCase& c = GetParam();
    const AppInfo info = AppInfo::fromJson(c.json);
    EXPECT_EQ(info, c.expected);
    EXPECT_EQ(info.hasUpdaterConfiguration(), c.hasUpdater);
}

// The name field becomes each case's test name. Non-text values, malformed JSON, a top-level array
// and empty input all read as a default AppInfo.
INSTANTIATE_TEST_SUITE_P(Cases, AppInfoEntries,
    ::testing::Values(
        EntriesCase{"all", R"({"identifier":"app.brindo.Brindo","version":"1.2.0","feedURL":"https://example.org/appcast.xml","publicKey":"pk0123"})",
            {QStringLiteral("app.brindo.Brindo"), QStringLiteral("1.2.0"), kFeed, kKey}, true},
        EntriesCase{"onlyFeed", R"({"identifier":"app.brindo.Brindo","feedURL":"https://example.org/appcast.xml"})",
            {QStringLiteral("app.brindo.Brindo"), std::nullopt, kFeed, std::nullopt}, false},
        EntriesCase{"onlyKey", R"({"version":"1.2.0","publicKey":"pk0123"})",
            {std::nullopt, QStringLiteral("1.2.0"), std::nullopt, kKey}, false},
        // A configure step without a feed writes empty texts; they count as missing.
        EntriesCase{"emptyTexts", R"({"identifier":"","version":"  ","feedURL":"","publicKey":"pk0123"})",
            {std::nullopt, std::nullopt, std::nullopt, kKey}, false},
        EntriesCase{"notTexts", R"({"identifier":7,"version":["1"],"feedURL":null,"publicKey":true})", {}, false},
        EntriesCase{"malformed", R"({"identifier":)", {}, false},
        EntriesCase{"notAnObject", R"(["app.brindo.Brindo"])", {}, false},
        EntriesCase{"empty", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppInfoTest, liesInShareBrindoBesideTheProgramsBinFolder)
{
    EXPECT_EQ(AppInfo::filePath(QStringLiteral("/usr/local/bin")), QStringLiteral("/usr/local/share/brindo/app-info.json"));
    // A trailing slash on the bin folder gives the same result.
    EXPECT_EQ(AppInfo::filePath(QStringLiteral("/opt/brindo/bin/")), QStringLiteral("/opt/brindo/share/brindo/app-info.json"));
}

TEST(AppInfoTest, aMissingFileIsTheBareExecutable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No share folder exists in the temporary directory, so read finds no file.
    EXPECT_EQ(AppInfo::read(AppInfo::filePath(dir.filePath(QStringLiteral("bin")))), AppInfo{});
}

TEST(AppInfoTest, whatIsWrittenReadsBackTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = AppInfo::filePath(dir.filePath(QStringLiteral("bin")));
    // Creates the share/brindo folder so the file can be written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const AppInfo written{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.1.0"), kFeed, std::nullopt};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written.toJson());
    file.close();
    EXPECT_EQ(AppInfo::read(path), written);
}

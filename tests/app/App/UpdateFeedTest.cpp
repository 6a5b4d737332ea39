#include "app/App/UpdateFeed.h"

#include "app/App/UpdateFeedError.h"

#include <gtest/gtest.h>

using namespace brindo;
using UpdateFeed::Release;

namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int order;
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST_P(VersionOrder, comparesPartByPart)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(sign(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b))), c.order)
        << c.a << " vs " << c.b;
    EXPECT_EQ(sign(UpdateFeed::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a))), -c.order)
        << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
    ::testing::Values(VersionCase{"1.2.0", "1.2.0", 0}, VersionCase{"1.2", "1.2.0", 0}, VersionCase{"v1.2", "1.2", 0},
        VersionCase{"1.10", "1.9", 1}, VersionCase{"2.0", "1.99.99", 1}, VersionCase{"0.1.1", "0.1.0", 1},
        VersionCase{"1.2.0-beta", "1.2.0", -1}, VersionCase{"1.2.0-beta2", "1.2.0-beta1", 1},
        VersionCase{"1.3-beta", "1.2", 1}, VersionCase{"1.2.x", "1.2.1", -1}));

TEST(UpdateFeedTest, readsVersionsAndPagesFromAnAppcast)
{
    const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>brindo</title>
    <link>https://brindo.example/download</link>
    <item>
      <title>Version 0.2.0</title>
      <sparkle:shortVersionString>0.2.0</sparkle:shortVersionString>
      <sparkle:version>20</sparkle:version>
      <link>https://brindo.example/releases/0.2.0</link>
    </item>
    <item>
      <title>Version 0.3.0</title>
      <enclosure url="https://brindo.example/brindo-0.3.0.tar.gz" sparkle:version="30" sparkle:shortVersionString="0.3.0" length="1" type="application/octet-stream"/>
    </item>
    <item>
      <title>no version here</title>
      <link>https://brindo.example/nothing</link>
    </item>
    <item>
      <sparkle:version>0.1.5</sparkle:version>
      <link>javascript:alert(1)</link>
    </item>
  </channel>
</rss>)";
    const std::vector<Release> releases = UpdateFeed::parse(feed);
    const QUrl channelPage(QStringLiteral("https://brindo.example/download"));
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0], (Release{"0.2.0", QUrl("https://brindo.example/releases/0.2.0")}));
    // No link of its own: the channel's page, never the enclosure's download.
    EXPECT_EQ(releases[1], (Release{"0.3.0", channelPage}));
    // A page that is not a web page is not offered; the channel's stands in.
    EXPECT_EQ(releases[2], (Release{"0.1.5", channelPage}));
    EXPECT_EQ(UpdateFeed::newest(releases), releases[1]);
}

TEST(UpdateFeedTest, onlyWebPagesAreOffered)
{
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://x.example/a", "not a url"}) {
        const QByteArray feed = QByteArray("<rss><channel><item><sparkle:shortVersionString xmlns:sparkle=\"s\">1.0"
                                           "</sparkle:shortVersionString><link>")
            + QByteArray(link).replace("&", "&amp;") + "</link></item></channel></rss>";
        const std::vector<Release> releases = UpdateFeed::parse(feed);
        ASSERT_EQ(releases.size(), 1u) << link;
        EXPECT_EQ(releases[0].page, std::nullopt) << link;
    }
}

TEST(UpdateFeedTest, anEmptyChannelHasNoNewest)
{
    EXPECT_EQ(UpdateFeed::newest(UpdateFeed::parse("<rss><channel><title>x</title></channel></rss>")), std::nullopt);
}

TEST(UpdateFeedTest, whatIsNotAnRssFeedThrows)
{
    for (const char* body : {"", "<html><body>404</body></html>", "<rss><channel><item>", "{\"version\":\"1\"}"}) {
        EXPECT_THROW(UpdateFeed::parse(body), UpdateFeedError) << body;
    }
}

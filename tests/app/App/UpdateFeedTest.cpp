/*
 * Exercises UpdateFeed's free functions: version ordering, parsing an RSS appcast into releases of
 * version and optional page, rejecting bodies and version strings that cannot be read, and the
 * address rules. The address rules are secureAddress and refusal, which decide which addresses may
 * be fetched or opened and how a refused one is named. Parsing drops items without a version,
 * falls back to the channel link for a missing or unsafe page, and throws UpdateFeedError for the
 * whole feed on bad input.
 */
#include "app/App/UpdateFeed.h"

#include "app/App/UpdateFeedError.h"

#include <gtest/gtest.h>

using namespace brindo;
using UpdateFeed::Release;

namespace {

// Two versions and the expected sign of comparing a with b.
struct VersionCase {
    const char* a;
    const char* b;
    int order;
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

// Reduces a comparison result to -1, 0 or 1, since only its sign is checked: sign(7) gives 1 - 0 =
// 1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// Both orders are checked, so swapping the arguments must flip the sign.
TEST_P(VersionOrder, comparesPartByPart)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(sign(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b))), c.order)
        << c.a << " vs " << c.b;
    EXPECT_EQ(sign(UpdateFeed::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a))), -c.order)
        << c.b << " vs " << c.a;
}

// A leading "v" is ignored, parts compare as numbers (1.10 > 1.9), a missing part equals 0, a
// pre-release such as -beta sorts before its release, and "1.2.x" sorts before 1.2.1.
INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
    ::testing::Values(VersionCase{"1.2.0", "1.2.0", 0}, VersionCase{"1.2", "1.2.0", 0}, VersionCase{"v1.2", "1.2", 0},
        VersionCase{"1.10", "1.9", 1}, VersionCase{"2.0", "1.99.99", 1}, VersionCase{"0.1.1", "0.1.0", 1},
        VersionCase{"1.2.0-beta", "1.2.0", -1}, VersionCase{"1.2.0-beta2", "1.2.0-beta1", 1},
        VersionCase{"1.3-beta", "1.2", 1}, VersionCase{"1.2.x", "1.2.1", -1}));

// The third item has no version and is dropped, leaving 3 releases. The short version wins over
// sparkle:version, an enclosure attribute counts as a version, and a bare sparkle:version (0.1.5)
// is read too.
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
    // newest picks 0.3.0 by version, not the last item in the list.
    EXPECT_EQ(UpdateFeed::newest(releases), releases[1]);
}

// Each link is refused as a page, and with no channel link to fall back on the page is nullopt.
// Pages follow the same rules as feeds: plain http to a remote host, or loopback in a
// non-canonical form, is refused.
TEST(UpdateFeedTest, onlyWebPagesAreOffered)
{
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://x.example/a", "not a url",
             "http://brindo.example/download", "http://127.0.0.1.brindo.example/", "http://127.0.0.256/download",
             "http://0x7f.0.0.1/download"}) {
        // The sparkle prefix is declared on its own element so the XML is well formed, and "&" is
        // escaped for the same reason.
        const QByteArray feed = QByteArray("<rss><channel><item><sparkle:shortVersionString xmlns:sparkle=\"s\">1.0"
                                           "</sparkle:shortVersionString><link>")
            + QByteArray(link).replace("&", "&amp;") + "</link></item></channel></rss>";
        const std::vector<Release> releases = UpdateFeed::parse(feed);
        ASSERT_EQ(releases.size(), 1u) << link;
        EXPECT_EQ(releases[0].page, std::nullopt) << link;
    }
}

// An empty channel parses without error; newest of no releases is nullopt.
TEST(UpdateFeedTest, anEmptyChannelHasNoNewest)
{
    EXPECT_EQ(UpdateFeed::newest(UpdateFeed::parse("<rss><channel><title>x</title></channel></rss>")), std::nullopt);
}

TEST(UpdateFeedTest, whatIsNotAnRssFeedThrows)
{
    // An empty body, an HTML page, a truncated RSS and JSON each throw UpdateFeedError.
    for (const char* body : {"", "<html><body>404</body></html>", "<rss><channel><item>", "{\"version\":\"1\"}"}) {
        EXPECT_THROW(UpdateFeed::parse(body), UpdateFeedError) << body;
    }
}

namespace {

// The second item always holds a valid 0.1.0, so a throw shows that one bad version fails the
// whole feed rather than dropping its item.
QByteArray feedWithVersion(const QByteArray& version)
{
    return "<rss><channel><item><version>" + version + "</version><link>https://brindo.example/</link></item>"
           "<item><version>0.1.0</version></item></channel></rss>";
}

} // namespace

TEST(UpdateFeedTest, aVersionThatIsNoVersionNumberMakesTheFeedUnreadable)
{
    // Next to the accepted cases below, this bounds the format: seven parts fail while six pass,
    // and a 21-digit or 40-digit part fails while 999999999 passes. Trailing words, markup, a
    // leading "-", a word and an empty part also fail.
    const QByteArray hostile[] = {
        QByteArray(600 * 1024, '9'),
        "1." + QByteArray(21, '9'),
        "100000000000000000000.0",
        "1.0." + QByteArray(40, '1'),
        "1.2.x",
        "1..2",
        "1.2.3.4.5.6.7",
        "1.0 please update now",
        "1.0-&lt;b&gt;",
        "-1",
        "latest",
        "\xd9\xa1.0",
    };
    for (const QByteArray& version : hostile) {
        // left(60) keeps the failure message short for the 600 KiB version.
        EXPECT_THROW(UpdateFeed::parse(feedWithVersion(version)), UpdateFeedError) << version.left(60).toStdString();
    }
}

TEST(UpdateFeedTest, plausibleVersionsAreRead)
{
    // Versions are stored trimmed (" 0.4.0 " becomes "0.4.0") and never longer than
    // kMaximumVersionLength.
    for (const char* version : {"1", "0.3.0", "v2.0", "V2", "2024.12.31", "1.2.3.4.5.6", "999999999.1", "1.3.0-beta.2",
             "1.0-rc1", " 0.4.0 "}) {
        const std::vector<Release> releases = UpdateFeed::parse(feedWithVersion(version));
        ASSERT_EQ(releases.size(), 2u) << version;
        EXPECT_EQ(releases[0].version, QString::fromLatin1(version).trimmed());
        EXPECT_LE(releases[0].version.size(), UpdateFeed::kMaximumVersionLength);
    }
}

TEST(UpdateFeedTest, onlySecureAddressesAreFetchedOrOpened)
{
    struct Case {
        const char* address;
        bool secure;
    };
    const Case cases[] = {
        {"https://brindo.example/appcast.xml", true},
        {"HTTPS://brindo.example/appcast.xml", true},
        {"https://127.0.0.256/appcast.xml", true},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://127.0.0.1/feed", true},
        {"http://127.1.2.3/appcast.xml", true},
        {"http://127.255.255.255/feed", true},
        {"http://127.0.0.1?@example.com/feed", true},
        {"http://localhost/appcast.xml", true},
        {"http://localhost:8080/feed", true},
        {"http://[::1]/feed", true},
        {"http://[::1]:9000/appcast.xml", true},
        {"http://brindo.example/appcast.xml", false},
        {"http://127.0.0.1.brindo.example/appcast.xml", false},
        {"http://127.0.0.1.nip.io/feed", false},
        {"http://localhost.example.com/feed", false},
        {"http://localhost./feed", false},
        {"http://127.0.0.1./feed", false},
        // Names that look like addresses: only a lookup says where they go.
        {"http://127.0.0.256/feed", false},
        {"http://127.0.0.999/feed", false},
        {"http://127.256.0.1/feed", false},
        // Forms that some programs read as 127.0.0.1 and others do not.
        {"http://127.1/feed", false},
        {"http://0x7f.0.0.1/feed", false},
        {"http://0177.0.0.1/feed", false},
        {"http://2130706433/feed", false},
        {"http://127.0.0.01/feed", false},
        {"http://127.000.0.1/feed", false},
        {"http://[0:0:0:0:0:0:0:1]/feed", false},
        {"http://[::1%25lo]/feed", false},
        // Full-width letters and ideographic full stops that a parser folds.
        {"http://\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f"
         "\xef\xbd\x93\xef\xbd\x94/feed",
            false},
        {"http://127\xe3\x80\x82" "0\xe3\x80\x82" "0\xe3\x80\x82" "1/feed", false},
        // What stands before '@' is user info, not the host.
        {"http://127.0.0.1:80@example.com/feed", false},
        {"http://localhost:1@example.com/feed", false},
        {"http://user@127.0.0.1/feed", false},
        {"http://10.0.0.1/appcast.xml", false},
        {"http://[::ffff:127.0.0.1]/appcast.xml", false},
        {"ftp://brindo.example/appcast.xml", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
    };
    for (const Case& c : cases) {
        // secureAddress and refusal must disagree on every case: an address is either accepted or
        // given a reason.
        EXPECT_EQ(UpdateFeed::secureAddress(QString::fromUtf8(c.address)).has_value(), c.secure) << c.address;
        // A reason exactly for what is refused.
        EXPECT_EQ(UpdateFeed::refusal(QString::fromUtf8(c.address)).has_value(), !c.secure) << c.address;
    }
    // One path character past the page limit makes even an https address unacceptable.
    const QString longPage = QStringLiteral("https://brindo.example/") + QString(UpdateFeed::kMaximumPageLength, u'a');
    EXPECT_EQ(UpdateFeed::secureAddress(longPage), std::nullopt);
}

// A refusal names the address as written, not as a parser normalised it
// (127.1 is not 127.0.0.1 to every program), and the rule it breaks.
TEST(UpdateFeedTest, aRefusalNamesTheAddressAsWrittenAndTheRuleItBreaks)
{
    // Reason for plain http to any host that is not loopback written in the accepted form.
    const QString loopbackRule = QStringLiteral(
        "plain http is allowed only to this machine written as 127.x.y.z with four decimal numbers without leading "
        "zeros, [::1] or localhost");
    // For a user-name address, the reason also names the host the address really goes to.
    const QString userRule
        = QStringLiteral("plain http is allowed only to this machine, written without a user name before an '@'");
    struct Case {
        const char* address;
        QString reason;
    };
    const Case cases[] = {
        {"http://127.1/", loopbackRule},
        {"http://0x7f.0.0.1/feed", loopbackRule},
        {"http://2130706433/feed", loopbackRule},
        {"http://127.000.0.1/feed", loopbackRule},
        {"http://127.0.0.256:8080/feed", loopbackRule},
        {"http://evil.example:8080/", loopbackRule},
        {"http://user@127.0.0.1/feed", userRule + QStringLiteral(" (this address goes to 127.0.0.1)")},
        {"http://127.0.0.1:80@example.com/feed", userRule + QStringLiteral(" (this address goes to example.com)")},
        {"ftp://brindo.example/appcast.xml", QStringLiteral("only https is allowed, or plain http to this machine")},
        {"not-a-url", QStringLiteral("it is not a web address with a host")},
        {"https:///no-host", QStringLiteral("it is not a web address with a host")},
        // A space or a control character is named, wherever it is.
        {"not a url", QStringLiteral("it holds a space, which a web address writes as %20")},
        {"https://brindo.example/app cast.xml", QStringLiteral("it holds a space, which a web address writes as %20")},
        {"https://brindo .example/appcast.xml", QStringLiteral("it holds a space, which a web address writes as %20")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateFeed::refusal(QString::fromUtf8(c.address)),
            QString::fromUtf8(c.address) + QStringLiteral(" is refused: ") + c.reason)
            << c.address;
    }
    // A control character is shown escaped, and named by its code.
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("https://brindo.example/app\tcast.xml")),
        QStringLiteral("https://brindo.example/app%09cast.xml is refused: it holds a control character (U+0009), which "
                       "a web address writes percent-encoded"));
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("https://brindo.example/\x7f")),
        QStringLiteral("https://brindo.example/%7F is refused: it holds a control character (U+007F), which a web "
                       "address writes percent-encoded"));
    // Spaces a web address may hold as they are stay allowed.
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("https://brindo.example/app\u00a0cast.xml")), std::nullopt);
    // Surrounding whitespace is trimmed before the address is judged and named.
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("  http://127.1/feed\n")),
        QStringLiteral("http://127.1/feed is refused: ") + loopbackRule);
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("https://brindo.example/appcast.xml")), std::nullopt);
    EXPECT_EQ(UpdateFeed::refusal(QStringLiteral("http://127.0.0.1:8080/appcast.xml")), std::nullopt);
}

// A server may write anything into a redirect: what a reason shows of it
// stays on one line, in one direction, and short.
TEST(UpdateFeedTest, aRefusalShowsAnAddressOnOneShortLine)
{
    // Line breaks, escape and text-direction characters are shown percent-encoded as their UTF-8
    // bytes, so the reason stays one line and reads left to right.
    const std::optional<QString> broken
        = UpdateFeed::refusal(QStringLiteral("http://evil.example/\r\nSet-Cookie: x\x1b[2J\u202egnp.exe"));
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->startsWith(
        QStringLiteral("http://evil.example/%0D%0ASet-Cookie: x%1B[2J%E2%80%AEgnp.exe is refused: ")))
        << broken->toStdString();

    // The shown address is cut to kMaximumShownAddressLength followed by an ellipsis, and the
    // reason names the length rule the address breaks.
    const QString longPage = QStringLiteral("http://evil.example/") + QString(UpdateFeed::kMaximumPageLength, u'a');
    const std::optional<QString> cut = UpdateFeed::refusal(longPage);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(
        cut->startsWith(longPage.left(UpdateFeed::kMaximumShownAddressLength) + QStringLiteral("… is refused: ")))
        << cut->toStdString();
    EXPECT_TRUE(cut->endsWith(QStringLiteral("an address may be at most 2048 characters long")));
}

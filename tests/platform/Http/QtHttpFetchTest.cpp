#include "platform/Http/QtHttpFetch.h"

#include "support/LocalHttpServer.h"
#include "support/GzipBomb.h"
#include "support/QtPrinters.h"
#include "support/StreamingHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

using namespace brindo;

namespace {

// The highest resident memory of this process while it lives, looked at
// every few milliseconds from a thread of its own.
class ResidentPeak {
public:
    ResidentPeak()
        : start_(resident())
        , peak_(start_)
        , thread_([this] {
            while (!stop_) {
                peak_ = std::max(peak_.load(), resident());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~ResidentPeak() { stop(); }
    ResidentPeak(const ResidentPeak&) = delete;
    ResidentPeak& operator=(const ResidentPeak&) = delete;

    // How far above its start the resident memory rose.
    qint64 growth()
    {
        stop();
        return peak_ - start_;
    }

private:
    void stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    static qint64 resident()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) {
            return 0;
        }
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
    }

    qint64 start_;
    std::atomic<qint64> peak_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

class QtHttpFetchTest : public ::testing::Test {
protected:
    // Waits on the event loop (not a sleep) for the one answer.
    std::optional<HttpResult> fetch(const QUrl& url, int timeoutMs = 2000, int waitMs = 5000, RedirectRule rule = {})
    {
        std::optional<HttpResult> result;
        int calls = 0;
        http.get(url, timeoutMs, std::move(rule), [&](const HttpResult& answer) {
            result = answer;
            ++calls;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, waitMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return result;
    }

    test::LocalHttpServer server;
    QtHttpFetch http;
};

} // namespace

TEST_F(QtHttpFetchTest, anHttpErrorStatusIsAResponseNotAFailure)
{
    for (const int status : {200, 404, 500}) {
        server.answer(status, "body " + QByteArray::number(status));
        const std::optional<HttpResult> result = fetch(server.url());
        ASSERT_TRUE(result) << status;
        EXPECT_TRUE(result->isResponse()) << result->transportError.toStdString();
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, "body " + QByteArray::number(status));
    }
}

TEST_F(QtHttpFetchTest, silenceBeyondTheTimeoutIsAFailure)
{
    server.stayQuiet();
    const std::optional<HttpResult> result = fetch(server.url(), 200);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->transportError, QtHttpFetch::timeoutDescription(200));
}

TEST_F(QtHttpFetchTest, aBodyBeyondTheLimitIsAFailure)
{
    server.answer(200, QByteArray(HttpFetch::kMaximumBodyBytes + 1024, 'x'));
    const std::optional<HttpResult> result = fetch(server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_TRUE(result->body.isEmpty());
}

TEST_F(QtHttpFetchTest, aChunkedBodyIsCutOffAtTheLimitWithoutReadingOrKeepingTheRest)
{
    // No length up front: only counting what arrives finds the limit.
    constexpr qint64 streamed = 100 * 1024 * 1024;
    test::StreamingHttpServer stream(streamed);
    ASSERT_TRUE(stream.isListening());
    // Qt Network's own start-up is not what is measured.
    server.answer(200, "warm");
    ASSERT_TRUE(fetch(server.url()));
    ResidentPeak peak;
    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<HttpResult> result = fetch(stream.url(), 30000, 30000);
    const qint64 tookMs = elapsed.elapsed();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError, QtHttpFetch::tooLargeDescription());
    EXPECT_TRUE(result->body.isEmpty());

    // The client hung up soon after the limit, long before the end; what it
    // took stayed near the limit until the server was done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.isDone(); }, 10000));
    QTest::qWait(50);
    const qint64 growth = peak.growth();
    EXPECT_TRUE(stream.clientLeftEarly());
    // The limit, Qt's read buffer and what the kernel buffers on both ends.
    EXPECT_LT(stream.bytesSent(), 3 * HttpFetch::kMaximumBodyBytes) << "after " << tookMs << " ms";
    // The body once, a copy or two in flight, and the sanitizers' share.
    EXPECT_LT(growth, 10 * HttpFetch::kMaximumBodyBytes) << "after " << tookMs << " ms";
}

TEST_F(QtHttpFetchTest, aChunkedBodyUpToTheLimitIsReadWhole)
{
    for (const qint64 size : {qint64(64 * 1024), qint64(3 * 1024 * 1024), HttpFetch::kMaximumBodyBytes}) {
        test::StreamingHttpServer server(size);
        ASSERT_TRUE(server.isListening());
        const std::optional<HttpResult> result = fetch(server.url());
        ASSERT_TRUE(result) << size;
        EXPECT_TRUE(result->isResponse()) << size << ": " << result->transportError.toStdString();
        EXPECT_EQ(result->status, 200) << size;
        EXPECT_EQ(result->body, QByteArray(size, ' ')) << size;
    }
}

TEST_F(QtHttpFetchTest, aFetchStillRunningWhenTheFetcherGoesIsNeverAnswered)
{
    server.stayQuiet();
    int calls = 0;
    {
        QtHttpFetch shortLived;
        shortLived.get(server.url(), 2000, {}, [&](const HttpResult&) { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > 0; }, 5000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(QtHttpFetchTest, theLimitCountsTheWholeRequestNotOnlySilence)
{
    // Never silent for long, and far from done when the limit comes.
    server.drip(QByteArray(100000, 'x'), 20);
    const std::optional<HttpResult> result = fetch(server.url(), 300);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError, QtHttpFetch::timeoutDescription(300));
}

// An answer Qt refuses to unpack ends the request at once with its reason,
// however much of it was still to come: not at the time limit, which would
// say the request timed out. A bomb may meet the size rule first, when Qt
// hands over 4 MB of it before it has unpacked enough to judge it.
TEST_F(QtHttpFetchTest, aCompressedAnswerThatIsRefusedEndsTheRequestWithItsReason)
{
    const QString unreadable = QtHttpFetch::unreadableDescription();
    const QString tooLarge = QtHttpFetch::tooLargeDescription();
    struct Case {
        const char* name;
        int status;
        QByteArray encoding;
        QByteArray body;
        // The answer's status, or 0 for a failure with one of `reasons`.
        int answered;
        QStringList reasons;
        // The body read, where it is known.
        std::optional<QByteArray> read;
    };
    const QByteArray feed = "<rss><channel><title>brindo</title></channel></rss>";
    const Case cases[] = {
        {"a compressed feed", 200, "deflate", qCompress(feed).mid(4), 200, {}, feed},
        // 40 MB from 260 kB: all of it is in before Qt looks.
        {"a gzip bomb", 200, "gzip", test::gzipBomb(qint64(40) << 20), 0, {unreadable, tooLarge}, std::nullopt},
        // 1 GB from 6.8 MB: Qt refuses it while most is still to come.
        {"a large gzip bomb", 200, "gzip", test::gzipBomb(qint64(1) << 30), 0, {unreadable, tooLarge}, std::nullopt},
        {"not gzip at all", 200, "gzip", QByteArray(64 * 1024, 'x'), 0, {unreadable}, std::nullopt},
        // The status says enough.
        {"a large gzip bomb with a 404", 404, "gzip", test::gzipBomb(qint64(1) << 30), 404, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body, "Content-Encoding: " + c.encoding + "\r\n");
        const std::optional<HttpResult> result = fetch(server.url(), 20000, 30000);
        ASSERT_TRUE(result);
        if (c.answered == 0) {
            EXPECT_FALSE(result->isResponse());
            EXPECT_TRUE(c.reasons.contains(result->transportError)) << result->transportError.toStdString();
            EXPECT_TRUE(result->body.isEmpty());
        } else {
            EXPECT_TRUE(result->isResponse()) << result->transportError.toStdString();
            EXPECT_EQ(result->status, c.answered);
        }
        if (c.read) {
            EXPECT_EQ(result->body, *c.read);
        }
    }
}

// Each redirect is put to the rule as the server wrote it, before Qt reads
// 127.1 as 127.0.0.1; a refused one ends the request with the rule's reason,
// and the server it names hears nothing.
TEST_F(QtHttpFetchTest, eachRedirectIsPutToTheRuleAsWrittenAndARefusedOneGoesNowhere)
{
    test::LocalHttpServer other;
    other.answer(200, "from the other server");
    server.answer(200, "from the first server");
    const QByteArray otherPort = QByteArray::number(other.url().port());
    const QByteArray firstPort = QByteArray::number(server.url().port());
    struct Case {
        const char* name;
        QByteArray location;
        // What the rule is asked about.
        QByteArray asked;
        bool allowed;
        QByteArray body;
    };
    const Case cases[] = {
        {"to another port of this machine", "http://127.0.0.1:" + otherPort + "/feed",
            "http://127.0.0.1:" + otherPort + "/feed", true, "from the other server"},
        {"a short form, refused", "http://127.1:" + otherPort + "/feed", "http://127.1:" + otherPort + "/feed", false,
            {}},
        {"a server without a scheme", "//127.1:" + otherPort + "/feed", "http://127.1:" + otherPort + "/feed", false,
            {}},
        {"a path on the same server", "/moved", "http://127.0.0.1:" + firstPort + "/moved", true,
            "from the first server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int otherRequests = other.requestCount();
        server.redirectOnce(c.location);
        QStringList asked;
        const RedirectRule rule = [&](const QString& address) -> std::optional<QString> {
            asked << address;
            if (!address.startsWith(QStringLiteral("http://127.0.0.1:"))) {
                return address + QStringLiteral(" is refused: not as written");
            }
            return std::nullopt;
        };
        const std::optional<HttpResult> result = fetch(server.url(), 2000, 5000, rule);
        ASSERT_TRUE(result);
        EXPECT_EQ(asked, QStringList {QString::fromUtf8(c.asked)});
        if (c.allowed) {
            EXPECT_TRUE(result->isResponse()) << result->transportError.toStdString();
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(result->body, c.body);
        } else {
            EXPECT_FALSE(result->isResponse());
            EXPECT_EQ(result->transportError,
                QStringLiteral("a redirect to %1 is refused: not as written").arg(QString::fromUtf8(c.asked)));
            EXPECT_TRUE(result->body.isEmpty());
            EXPECT_EQ(other.requestCount(), otherRequests);
        }
    }
}

// Without a rule a redirect is followed, hop after hop, within the one time
// limit.
TEST_F(QtHttpFetchTest, redirectsWithoutARuleAreFollowed)
{
    test::LocalHttpServer other;
    other.redirectOnce("http://127.0.0.1:" + QByteArray::number(server.url().port()) + "/back");
    other.answer(200, "unused");
    server.redirectOnce(other.url().toEncoded());
    server.answer(200, "home again");
    const std::optional<HttpResult> result = fetch(server.url());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isResponse()) << result->transportError.toStdString();
    EXPECT_EQ(result->body, "home again");
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(other.requestCount(), 1);
}

// Where redirects lead nowhere useful, the request ends with the reason: a
// chain that never ends, an address that is no web address (a file of this
// machine, or a text that no parser reads as an address), or a next hop that
// does not answer within the one time limit.
TEST_F(QtHttpFetchTest, aRedirectThatLeadsNowhereEndsTheRequestWithItsReason)
{
    server.answer(302, {}, "Location: /again\r\n");
    std::optional<HttpResult> result = fetch(server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError, QtHttpFetch::tooManyRedirectsDescription());
    EXPECT_EQ(server.requestCount(), QtHttpFetch::kMaximumRedirects + 1);

    server.answer(200, "unused");
    server.redirectOnce("file:///etc/passwd");
    result = fetch(server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError,
        QStringLiteral("a redirect to file:///etc/passwd is refused: only http and https are followed"));
    EXPECT_TRUE(result->body.isEmpty());

    // One Qt cannot read at all is named as the server wrote it.
    server.redirectOnce("http://brindo .example:1/feed");
    result = fetch(server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError,
        QStringLiteral("a redirect to http://brindo .example:1/feed is refused: it is not a web address with a host"));

    test::LocalHttpServer quiet;
    quiet.stayQuiet();
    server.redirectOnce(quiet.url().toEncoded());
    result = fetch(server.url(), 300);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isResponse());
    EXPECT_EQ(result->transportError, QtHttpFetch::timeoutDescription(300));
    EXPECT_EQ(quiet.requestCount(), 1);
}

// What the rule is asked about, and what is never followed whatever it says:
// https that would go on over plain http, or a Location text that names
// another server than the one Qt would reach.
TEST_F(QtHttpFetchTest, aRedirectIsJudgedOnTheAddressAsWrittenAndNeverLeavesHttps)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* location;
        // What the rule is asked about; none when it is not asked.
        const char* asked;
        // The reason, when refused.
        const char* refusal;
    };
    const Case cases[] = {
        {"https to https", "https://brindo.example/feed", "https://cdn.brindo.example/feed",
            "https://cdn.brindo.example/feed", "https://cdn.brindo.example/feed", nullptr},
        {"https to plain http", "https://brindo.example/feed", "http://brindo.example/feed", "http://brindo.example/feed",
            nullptr, "a redirect from https to plain http is refused"},
        {"https to plain http on this machine", "https://brindo.example/feed", "http://127.0.0.1:8080/feed",
            "http://127.0.0.1:8080/feed", nullptr, "a redirect from https to plain http is refused"},
        {"a short form", "http://127.0.0.1:1/feed", "http://127.0.0.1:2/feed", "http://127.1:2/feed",
            "http://127.1:2/feed", "a redirect to http://127.1:2/feed is refused"},
        {"a relative path", "http://127.0.0.1:1/feed", "http://127.0.0.1:1/moved", "moved", "http://127.0.0.1:1/moved",
            nullptr},
        {"a server without a scheme", "https://brindo.example/feed", "https://cdn.brindo.example/x",
            "//cdn.brindo.example/x", "https://cdn.brindo.example/x", nullptr},
        {"no Location text", "http://127.0.0.1:1/feed", "http://127.0.0.1:1/x", "", "http://127.0.0.1:1/x", nullptr},
        {"a text that names another server", "http://127.0.0.1:1/feed", "http://evil.example/feed",
            "http://127.0.0.1:1/feed", nullptr,
            "a redirect is refused: the address it names is not the one it would reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        const RedirectRule rule = [&](const QString& address) -> std::optional<QString> {
            asked << address;
            if (address.contains(QStringLiteral("127.1"))) {
                return address + QStringLiteral(" is refused");
            }
            return std::nullopt;
        };
        const std::optional<QString> refusal = QtHttpFetch::redirectRefusal(
            QUrl(QString::fromUtf8(c.from)), QUrl(QString::fromUtf8(c.to)), QByteArray(c.location), rule);
        EXPECT_EQ(refusal, c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt);
        EXPECT_EQ(asked, c.asked ? QStringList {QString::fromUtf8(c.asked)} : QStringList {});
    }
}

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
    std::optional<HttpResult> fetch(const QUrl& url, int timeoutMs = 2000, int waitMs = 5000)
    {
        std::optional<HttpResult> result;
        int calls = 0;
        http.get(url, timeoutMs, [&](const HttpResult& answer) {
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
        shortLived.get(server.url(), 2000, [&](const HttpResult&) { ++calls; });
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

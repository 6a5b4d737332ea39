#include "platform/Http/QtHttpFetch.h"

#include "support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace brindo;

namespace {

class QtHttpFetchTest : public ::testing::Test {
protected:
    // Waits on the event loop (not a sleep) for the one answer.
    std::optional<HttpResult> fetch(const QUrl& url, int timeoutMs = 2000)
    {
        std::optional<HttpResult> result;
        int calls = 0;
        http.get(url, timeoutMs, [&](const HttpResult& answer) {
            result = answer;
            ++calls;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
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

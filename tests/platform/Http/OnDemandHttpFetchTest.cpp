/*
 * Tests that OnDemandHttpFetch loads its network module only when the first request comes, trying
 * the given paths in turn. A module it cannot load is reported as a failed answer, delivered later
 * through the event loop. isMapped reads the process's mappings to tell whether the module is in
 * memory. fetch waits on the event loop for the single answer.
 */
#include "platform/Http/OnDemandHttpFetch.h"

#include "support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace brindo;

namespace {

// Whether a file of that name is mapped into this process.
bool isMapped(const QString& fileName)
{
    // A maps file that cannot be opened reads as not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileName.toUtf8());
}

// Waits on the event loop (not a sleep) for the one answer.
std::optional<HttpResult> fetch(HttpFetch& http, const QUrl& url)
{
    std::optional<HttpResult> result;
    http.get(url, 2000, {}, [&](const HttpResult& answer) { result = answer; });
    // An answer given from inside get would already be set here and fail this check.
    EXPECT_FALSE(result) << "answered before the event loop ran";
    // qWaitFor keeps the event loop running for up to 5000 ms until the answer is set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    return result;
}

} // namespace

TEST(OnDemandHttpFetchTest, theModuleIsLoadedByTheFirstRequestAndAnswersIt)
{
    const QString module = QStringLiteral(BRINDO_TEST_NETWORK_MODULE);
    // section with -1 keeps the text after the last slash, the bare file name.
    const QString fileName = module.section(QLatin1Char('/'), -1);
    ASSERT_EQ(fileName, OnDemandHttpFetch::moduleFileName());
    // The first path does not exist, so a load succeeds only by moving on to the second.
    OnDemandHttpFetch http({QStringLiteral("/nonexistent/") + fileName, module});
    EXPECT_FALSE(http.isLoaded());
    // Constructing the fetcher alone must not bring the module in.
    EXPECT_FALSE(isMapped(fileName));

    test::LocalHttpServer server;
    server.answer(200, "<rss/>");
    const std::optional<HttpResult> result = fetch(http, server.url());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, HttpResult::response(200, "<rss/>"));
    EXPECT_TRUE(http.isLoaded());
    EXPECT_TRUE(isMapped(fileName));
}

TEST(OnDemandHttpFetchTest, withoutTheModuleEveryRequestFailsLater)
{
    OnDemandHttpFetch http({QStringLiteral("/nonexistent/") + OnDemandHttpFetch::moduleFileName()});
    // Two requests show that each one fails the same way, not just the first.
    for (int request = 0; request < 2; ++request) {
        const std::optional<HttpResult> result = fetch(http, QUrl(QStringLiteral("https://brindo.example/appcast.xml")));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isResponse());
        EXPECT_TRUE(result->transportError.startsWith(QStringLiteral("the network module could not be loaded")))
            << result->transportError.toStdString();
    }
    EXPECT_FALSE(http.isLoaded());
}

TEST(OnDemandHttpFetchTest, theProgramLooksWhereItIsInstalledThenBesideItself)
{
    const QStringList paths = OnDemandHttpFetch::modulePaths(QStringLiteral("/opt/brindo/bin"));
    ASSERT_EQ(paths.size(), 2);
    // <prefix>/<libdir>/brindo, as `cmake --install` lays it out.
    EXPECT_TRUE(paths[0].startsWith(QStringLiteral("/opt/brindo/lib"))) << paths[0].toStdString();
    EXPECT_TRUE(paths[0].endsWith(QStringLiteral("/brindo/") + OnDemandHttpFetch::moduleFileName()));
    // The build tree keeps it beside the program.
    EXPECT_EQ(paths[1], QStringLiteral("/opt/brindo/bin/") + OnDemandHttpFetch::moduleFileName());
}

TEST(OnDemandHttpFetchTest, aFailedLoadIsNotAnsweredOnceTheFetcherIsGone)
{
    int calls = 0;
    {
        // The fetcher is destroyed before the event loop runs, so a queued failure has nothing
        // left to answer.
        OnDemandHttpFetch http({QStringLiteral("/nonexistent/module.so")});
        http.get(QUrl(QStringLiteral("https://brindo.example/")), 2000, {}, [&](const HttpResult&) { ++calls; });
    }
    // Any answer still queued would be delivered here; calls must stay 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

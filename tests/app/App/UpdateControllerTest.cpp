#include "app/App/UpdateController.h"

#include "platform/Alerts/FakeAlerts.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Http/QtHttpFetch.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Urls/FakeUrlOpener.h"

#include "support/LocalHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

QByteArray appcast(const QString& version)
{
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel><title>brindo</title>
    <item><sparkle:shortVersionString>%1</sparkle:shortVersionString>
      <link>https://brindo.example/releases/%1</link></item>
  </channel>
</rss>)")
        .arg(version)
        .toUtf8();
}

AppInfo installedInfo(const QUrl& feed, const QString& version = QStringLiteral("0.2.0"))
{
    return {QStringLiteral("app.brindo.Brindo"), version, feed.toString(), QStringLiteral("pk0123")};
}

class UpdateControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<UpdateController> controller(HttpFetch& http, const AppInfo& info, int timeoutMs = 2000)
    {
        return std::make_unique<UpdateController>(info,
            UpdateController::Services{http, alerts, urls, queue, [this](const QString& line) { logged << line; }},
            timeoutMs);
    }

    // Waits on the event loop (not a sleep) until the check has answered.
    bool waitForAlerts(std::size_t count) { return QTest::qWaitFor([&] { return alerts.shown.size() >= count; }, 5000); }

    test::LocalHttpServer server;
    QtHttpFetch http;
    FakeAlerts alerts;
    FakeUrlOpener urls;
    ManualMainQueue queue;
    QStringList logged;
};

} // namespace

TEST_F(UpdateControllerTest, aNewerVersionIsOfferedAndItsPageOpensOnRequest)
{
    ASSERT_TRUE(server.isListening());
    server.answer(200, appcast(QStringLiteral("0.3.0")));
    auto updates = controller(http, installedInfo(server.url()));
    alerts.answers = {0};
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));

    const Alert& alert = alerts.shown.front();
    EXPECT_EQ(alert.message, UpdateController::newerMessage(QStringLiteral("0.3.0")));
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("0.2.0")));
    EXPECT_EQ(alert.buttons, (QStringList{UpdateController::kOpenPageButton, UpdateController::kNotNowButton}));
    EXPECT_EQ(urls.opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://brindo.example/releases/0.3.0"))}));
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(UpdateControllerTest, notNowOpensNothing)
{
    server.answer(200, appcast(QStringLiteral("0.3.0")));
    auto updates = controller(http, installedInfo(server.url()));
    alerts.answers = {1};
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_TRUE(urls.opened.empty());
}

TEST_F(UpdateControllerTest, theSameVersionSaysUpToDate)
{
    server.answer(200, appcast(QStringLiteral("0.2")));
    auto updates = controller(http, installedInfo(server.url()));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUpToDateMessage);
    EXPECT_EQ(alerts.shown.front().buttons, QStringList{UpdateController::kOkButton});
    EXPECT_TRUE(urls.opened.empty());
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(UpdateControllerTest, a404IsLoggedWithItsStatusAndTheUserIsTold)
{
    server.answer(404, "<html>nope</html>");
    auto updates = controller(http, installedInfo(server.url()));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(logged, QStringList{QStringLiteral("appcast returned HTTP 404")});
    const Alert& alert = alerts.shown.front();
    EXPECT_EQ(alert.message, QStringLiteral("i couldn't check for updates"));
    EXPECT_EQ(alert.informativeText,
        QStringLiteral("the update list isn't reachable right now. nothing's wrong with your tasks. i'll try again "
                       "tomorrow on my own."));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("ok")});
}

TEST_F(UpdateControllerTest, noAnswerWithinTheTimeoutIsLoggedAsUnreachable)
{
    server.stayQuiet();
    constexpr int timeoutMs = 300;
    auto updates = controller(http, installedInfo(server.url()), timeoutMs);
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(logged, QStringList{"appcast unreachable: " + QtHttpFetch::timeoutDescription(timeoutMs)});
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UpdateControllerTest, aRefusedConnectionIsLoggedAsUnreachable)
{
    QUrl closed = server.url();
    {
        // A port nobody listens on any more.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed.setPort(gone.serverPort());
    }
    auto updates = controller(http, installedInfo(closed));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().startsWith(QStringLiteral("appcast unreachable: "))) << logged.front().toStdString();
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
}

TEST_F(UpdateControllerTest, aFeedThatIsNotAnAppcastIsLoggedAndTheUserIsTold)
{
    server.answer(200, "<html>captive portal</html>");
    auto updates = controller(http, installedInfo(server.url()));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().startsWith(QStringLiteral("appcast unreadable: ")));
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
}

TEST_F(UpdateControllerTest, everyCheckGoesToTheNetwork)
{
    // A cache that honoured this would answer the second check itself.
    server.answer(200, appcast(QStringLiteral("0.2.0")), "Cache-Control: public, max-age=86400\r\n");
    auto updates = controller(http, installedInfo(server.url()));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(2));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(UpdateControllerTest, anAnswerAfterTheControllerIsGoneIsDropped)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))));
    updates->checkNow();
    updates.reset();
    ASSERT_TRUE(fake.answer(HttpResult::response(404)));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(UpdateControllerTest, withOnlyOneOfTheTwoEntriesThereIsNoUpdater)
{
    FakeHttpFetch fake;
    const QString feed = QStringLiteral("https://brindo.example/appcast.xml");
    const AppInfo onlyFeed{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), feed, std::nullopt};
    const AppInfo onlyKey{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), std::nullopt, QStringLiteral("pk")};
    for (const AppInfo& info : {onlyFeed, onlyKey, AppInfo{}}) {
        auto updates = controller(fake, info);
        EXPECT_FALSE(updates->hasUpdater());
        updates->checkNow();
        queue.advance(2 * UpdateController::kDailyInterval);
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdateControllerTest, aFeedThatIsNotAWebAddressIsNeverFetched)
{
    FakeHttpFetch fake;
    for (const char* feed : {"file:///etc/passwd", "not a url", "ftp://brindo.example/appcast.xml"}) {
        auto updates = controller(fake, installedInfo(QUrl(QString::fromLatin1(feed))));
        EXPECT_TRUE(updates->hasUpdater());
        updates->checkNow();
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdateControllerTest, theRequestAsksForTheTenSecondDefault)
{
    FakeHttpFetch fake;
    UpdateController updates(installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))),
        UpdateController::Services{fake, alerts, urls, queue});
    updates.checkNow();
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().front().timeoutMs, 10000);
    EXPECT_EQ(fake.requests().front().url, QUrl(QStringLiteral("https://brindo.example/appcast.xml")));
}

TEST_F(UpdateControllerTest, theDailyCheckSpeaksOnlyOfANewVersionAndOnlyOnce)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))));
    alerts.answers = {1};

    queue.advance(UpdateController::kDailyInterval + UpdateController::kDailyTolerance);
    ASSERT_EQ(fake.pendingCount(), 1);
    fake.answer(HttpResult::failure(QStringLiteral("offline")));
    EXPECT_EQ(logged, QStringList{QStringLiteral("appcast unreachable: offline")});
    EXPECT_TRUE(alerts.shown.empty());

    queue.advance(UpdateController::kDailyInterval + UpdateController::kDailyTolerance);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.2.0"))));
    EXPECT_TRUE(alerts.shown.empty());

    queue.advance(UpdateController::kDailyInterval + UpdateController::kDailyTolerance);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().message, UpdateController::newerMessage(QStringLiteral("0.3.0")));

    queue.advance(UpdateController::kDailyInterval + UpdateController::kDailyTolerance);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    EXPECT_EQ(alerts.shown.size(), 1u);

    // Asked for, the same version is told again.
    updates->checkNow();
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(UpdateControllerTest, aDevBuildCountsEveryListedVersionAsNewer)
{
    FakeHttpFetch fake;
    AppInfo info = installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml")));
    info.shortVersion.reset();
    auto updates = controller(fake, info);
    alerts.answers = {1};
    updates->checkNow();
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.0.1"))));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().informativeText, UpdateController::newerInformative(std::nullopt, true));
}

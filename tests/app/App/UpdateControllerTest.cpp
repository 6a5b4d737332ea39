/*
 * Runs UpdateController against its injected services and checks what each update check shows,
 * logs, fetches and stores. The services are a real QtHttpFetch talking to a local test server (or
 * a FakeHttpFetch answered by hand), fake alerts, a fake URL opener, a manual queue that serves as
 * both clock and timer source, fake power events, a log sink and an in-memory settings map. Tests
 * on the real fetcher wait on the Qt event loop for an alert. Tests on the fake fetcher answer its
 * pending requests themselves and advance the queue past the settle delay, the hourly poll and the
 * daily interval. The last tests check that the feed address and every redirect are judged by
 * UpdateFeed::refusal.
 */
#include "app/App/UpdateController.h"

#include "app/App/UpdateFeed.h"

#include "platform/Alerts/FakeAlerts.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Http/QtHttpFetch.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Urls/FakeUrlOpener.h"

#include "support/GzipBomb.h"
#include "support/LocalHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

using namespace brindo;

namespace {

// Builds a one-item RSS appcast whose short version and release page both carry the given version.
// The text is inserted by QString::arg with no XML escaping, so a test can put any string into the
// feed.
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

// Builds the installed app's AppInfo with the feed as text and a fixed key. The default version
// 0.2.0 is what the tests compare against: 0.3.0 is newer and 0.2.0 is the same.
AppInfo installedInfo(const QUrl& feed, const QString& version = QStringLiteral("0.2.0"))
{
    return {QStringLiteral("app.brindo.Brindo"), version, feed.toString(), QStringLiteral("pk0123")};
}

class UpdateControllerTest : public ::testing::Test {
protected:
    // Wires every fixture fake into a new controller; the same queue fills both queue slots of
    // Services. Log lines are collected in `logged`, and settings are read from and written to the
    // map. timeoutMs defaults to 2000, so real-network tests end well inside the 5 s wait of
    // waitForAlerts.
    std::unique_ptr<UpdateController> controller(HttpFetch& http, const AppInfo& info, int timeoutMs = 2000)
    {
        return std::make_unique<UpdateController>(info,
            UpdateController::Services{http, alerts, urls, queue, queue, power,
                [this](const QString& line) { logged << line; },
                [this](const QString& key) -> std::optional<QString> {
                    // A missing key yields nullopt, which is distinct from a stored empty string.
                    const auto found = settings.find(key);
                    return found == settings.end() ? std::nullopt : std::optional(found->second);
                },
                [this](const QString& key, const QString& value) {
                    // Lets a test make every settings write throw, as a full disk would.
                    if (settingsFail) {
                        throw std::runtime_error("disk full");
                    }
                    settings[key] = value;
                }},
            timeoutMs);
    }

    // Waits on the event loop (not a sleep) until the check has answered.
    bool waitForAlerts(std::size_t count) { return QTest::qWaitFor([&] { return alerts.shown.size() >= count; }, 5000); }

    // Local HTTP server; each test sets its answer, silence, drip or one-time redirect before
    // checking, and it counts the requests it receives.
    test::LocalHttpServer server;
    QtHttpFetch http;
    FakeAlerts alerts;
    FakeUrlOpener urls;
    // Shared clock and timers: advance runs due timers, while shiftWallClock moves only the wall
    // clock, as a suspended machine would.
    ManualMainQueue queue;
    FakePowerEvents power;
    QStringList logged;
    // The program's settings as the store keeps them.
    std::map<QString, QString> settings;
    // Read by the settings writer above; it stays false unless a test sets it.
    bool settingsFail = false;
};

} // namespace

// The scripted answer 0 picks the first button, "open page", so the release page from the appcast
// is the one URL opened. The informative text must name the installed 0.2.0, and nothing is logged
// on success.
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

// Answer 1 picks "not now", which must open no URL.
TEST_F(UpdateControllerTest, notNowOpensNothing)
{
    server.answer(200, appcast(QStringLiteral("0.3.0")));
    auto updates = controller(http, installedInfo(server.url()));
    alerts.answers = {1};
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_TRUE(urls.opened.empty());
}

// The feed lists "0.2" against an installed "0.2.0". compareVersions counts missing parts as zero,
// so the two are equal and the user gets the up-to-date message with a single ok button.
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

// The status code goes to the log, while the user sees only the fixed text saying the list is
// unreachable and will be tried again tomorrow.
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

// stayQuiet accepts the request but never answers, so only the fetcher's 300 ms limit ends the
// check. The log must use QtHttpFetch's own timeout wording, and a request count of 1 shows that
// no retry follows.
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

// The error text for a refused connection comes from the network stack, so only the log prefix is
// checked.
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

// A 200 answer that is not an appcast is logged as unreadable, but the user sees the same
// unreachable message as for a network failure.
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

// The answer may be cached for a day, yet two checks must reach the server twice.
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

// fake.answer returns true when it delivered a pending request. That request outlived the
// controller, and its answer must produce no alert and no log line.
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

// AppInfo{} holds neither a feed nor a key. In every case neither checkNow nor two days of timers
// may send a request or show anything.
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
        queue.advance(2 * UpdateController::kCheckInterval);
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdateControllerTest, aFeedThatIsNotASecureAddressIsNoUpdater)
{
    FakeHttpFetch fake;
    for (const char* feed : {"http://brindo.example/appcast.xml", "http://192.168.1.5/appcast.xml", "file:///etc/passwd",
             "not a url", "ftp://brindo.example/appcast.xml", "http://127.0.0.256/appcast.xml",
             "http://127.0.0.999/appcast.xml", "http://127.1/appcast.xml"}) {
        // Each new controller logs its refusal at construction, so the log is emptied per feed.
        logged.clear();
        // The app-info file's text as written: a parsed QUrl would already
        // have turned 127.1 into 127.0.0.1.
        const AppInfo info{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), QString::fromLatin1(feed),
            QStringLiteral("pk0123")};
        auto updates = controller(fake, info);
        EXPECT_FALSE(updates->hasUpdater()) << feed;
        // Named as written, with the rule it breaks.
        const std::optional<QString> reason = UpdateFeed::refusal(QString::fromLatin1(feed));
        ASSERT_TRUE(reason) << feed;
        EXPECT_TRUE(reason->startsWith(QString::fromLatin1(feed) + QStringLiteral(" is refused: "))) << feed;
        EXPECT_EQ(logged, QStringList{QStringLiteral("update feed refused: ") + *reason}) << feed;
        updates->checkNow();
        queue.advance(2 * UpdateController::kCheckInterval);
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdateControllerTest, httpsFeedsAndThisMachinesPlainHttpAreFetched)
{
    FakeHttpFetch fake;
    for (const char* feed : {"https://brindo.example/appcast.xml", "http://127.0.0.1:8080/appcast.xml",
             "http://localhost/appcast.xml", "http://[::1]/appcast.xml"}) {
        auto updates = controller(fake, installedInfo(QUrl(QString::fromLatin1(feed))));
        EXPECT_TRUE(updates->hasUpdater()) << feed;
        updates->checkNow();
    }
    EXPECT_EQ(fake.requests().size(), 4u);
    EXPECT_TRUE(logged.isEmpty());
}

// Built without a timeout argument or log and settings callbacks, the request must carry a 10000
// ms limit and the feed URL unchanged.
TEST_F(UpdateControllerTest, theRequestAsksForTheTenSecondDefault)
{
    FakeHttpFetch fake;
    UpdateController updates(installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))),
        UpdateController::Services{fake, alerts, urls, queue, queue, power});
    updates.checkNow();
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().front().timeoutMs, 10000);
    EXPECT_EQ(fake.requests().front().url, QUrl(QStringLiteral("https://brindo.example/appcast.xml")));
}

// A check nobody asked for shows only a newer version, and only the first time that version is
// seen. A failure is logged but not shown, and a later checkNow for the same version shows it
// again.
TEST_F(UpdateControllerTest, theDailyCheckSpeaksOnlyOfANewVersionAndOnlyOnce)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))));
    alerts.answers = {1};
    // The longest a day's check waits for the hourly look.
    const double aDayLater = UpdateController::kCheckInterval + UpdateController::kPollInterval
        + UpdateController::kPollTolerance;

    // Never checked: shortly after launch.
    queue.advance(UpdateController::kSettleDelay);
    // Nothing was ever stored, so the first check fires kSettleDelay after launch.
    ASSERT_EQ(fake.pendingCount(), 1);
    fake.answer(HttpResult::failure(QStringLiteral("offline")));
    EXPECT_EQ(logged, QStringList{QStringLiteral("appcast unreachable: offline")});
    EXPECT_TRUE(alerts.shown.empty());

    queue.advance(aDayLater);
    ASSERT_EQ(fake.pendingCount(), 1);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.2.0"))));
    EXPECT_TRUE(alerts.shown.empty());

    queue.advance(aDayLater);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().message, UpdateController::newerMessage(QStringLiteral("0.3.0")));

    queue.advance(aDayLater);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    EXPECT_EQ(alerts.shown.size(), 1u);
    // One request per simulated day: four in all.
    EXPECT_EQ(fake.requests().size(), 4u);

    // Asked for, the same version is told again.
    updates->checkNow();
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0"))));
    EXPECT_EQ(alerts.shown.size(), 2u);
}

// With no installed short version, even 0.0.1 counts as newer. The informative text is the one
// built for an unknown installed version with the page offered, since the page here is https.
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

// Each oversized, overlong or decorated version must end the check as unreadable, with one alert.
// The log line must stay under 200 characters, so the version is never echoed in full.
TEST_F(UpdateControllerTest, aHostileVersionIsAnUnreadableFeedNotAnOlderOne)
{
    // A 600 kB version would hold the main thread laying out the alert; a
    // 21-digit part used to compare as older than 0.2.0.
    const QString hostile[] = {QString(600 * 1024, u'9'), QStringLiteral("1.") + QString(21, u'9'),
        QStringLiteral("100000000000000000000.0"), QStringLiteral("0.3.0 <- click here")};
    for (const QString& version : hostile) {
        server.answer(200, appcast(version));
        // The fixture outlives the loop, so the log and alerts from the previous version are
        // cleared.
        logged.clear();
        alerts.shown.clear();
        auto updates = controller(http, installedInfo(server.url()));
        updates->checkNow();
        ASSERT_TRUE(waitForAlerts(1));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().startsWith(QStringLiteral("appcast unreadable: ")));
        EXPECT_LT(logged.front().size(), 200);
        EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
}

// 100000 padding bytes at one byte per 20 ms would take about 2000 s. The 300 ms limit must
// therefore cap the whole transfer, not the gaps between bytes.
TEST_F(UpdateControllerTest, aFeedThatDripsIsCutOffAtTheLimit)
{
    // A byte every 20 ms never leaves the line silent for the limit.
    server.drip(appcast(QStringLiteral("0.3.0")) + QByteArray(100000, ' '), 20);
    constexpr int timeoutMs = 300;
    auto updates = controller(http, installedInfo(server.url()), timeoutMs);
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(logged, QStringList{"appcast unreachable: " + QtHttpFetch::timeoutDescription(timeoutMs)});
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
}

// Qt refuses such an answer as soon as it has unpacked a little of it (or
// the size rule cuts it first); the check ends then, with that reason, and
// not at its time limit.
TEST_F(UpdateControllerTest, aGzipBombEndsTheCheckAsUnreadableNotAsATimeout)
{
    // The body unpacks to 1 << 30 bytes. The 20 s limit and 30 s wait give room for a timeout, but
    // the test asks that the check end first on the unpacking or size rule, with either fetcher
    // reason logged.
    server.answer(200, test::gzipBomb(qint64(1) << 30), "Content-Encoding: gzip\r\n");
    auto updates = controller(http, installedInfo(server.url()), 20000);
    updates->checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.empty(); }, 30000));
    const QStringList either{"appcast unreachable: " + QtHttpFetch::unreadableDescription(),
        "appcast unreachable: " + QtHttpFetch::tooLargeDescription()};
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(either.contains(logged.front())) << logged.front().toStdString();
    EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
}

// The release page is rewritten to plain http to a remote host. The alert still names the newer
// version, but it offers only ok and opens nothing.
TEST_F(UpdateControllerTest, aPlainHttpDownloadPageIsNotOffered)
{
    server.answer(200, appcast(QStringLiteral("0.3.0")).replace("https://brindo.example", "http://brindo.example"));
    auto updates = controller(http, installedInfo(server.url()));
    updates->checkNow();
    ASSERT_TRUE(waitForAlerts(1));
    const Alert& alert = alerts.shown.front();
    EXPECT_EQ(alert.message, UpdateController::newerMessage(QStringLiteral("0.3.0")));
    EXPECT_EQ(alert.informativeText, UpdateController::newerInformative(QStringLiteral("0.2.0"), false));
    EXPECT_EQ(alert.buttons, QStringList{UpdateController::kOkButton});
    EXPECT_TRUE(urls.opened.empty());
}

namespace {

// Feed address shared by the scheduling tests below; these use the fake fetcher, so it is never
// contacted.
const QUrl kFeed(QStringLiteral("https://brindo.example/appcast.xml"));

} // namespace

// Nothing is stored when the check starts; the last-check time is written when the answer arrives,
// even a failure, stamped with the clock 5 s later. Parsing it back gives that time truncated to
// whole seconds in UTC.
TEST_F(UpdateControllerTest, theLastCheckIsKeptInTheSettings)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(kFeed));
    updates->checkNow();
    EXPECT_EQ(settings.count(UpdateController::kLastCheckKey), 0u);
    queue.advance(5);
    fake.answer(HttpResult::failure(QStringLiteral("offline")));
    EXPECT_EQ(settings[UpdateController::kLastCheckKey], UpdateController::formatLastCheck(queue.now()));
    EXPECT_EQ(UpdateController::parseLastCheck(settings[UpdateController::kLastCheckKey]),
        QDateTime::fromSecsSinceEpoch(queue.now().toSecsSinceEpoch(), Qt::UTC));
}

// Exactly 24 hours ago still checks, so the boundary is inclusive, and 23 hours ago does not. A
// stored time 30 hours in the future checks, while 2 hours ahead does not. Text that does not
// parse as a time counts as never checked.
TEST_F(UpdateControllerTest, atLaunchItChecksOnlyWhenADayHasPassedSinceTheLastCheck)
{
    struct Case {
        std::optional<QString> stored;
        bool checks;
    };
    // A negative count gives a time in the future.
    const auto hoursAgo = [this](int hours) {
        return UpdateController::formatLastCheck(queue.now().addSecs(-hours * 3600));
    };
    const Case cases[] = {
        {std::nullopt, true},
        {hoursAgo(25), true},
        {hoursAgo(24), true},
        {hoursAgo(23), false},
        {hoursAgo(1), false},
        // The clock was set back by more than a day: a check stuck in the future stops nothing.
        {hoursAgo(-30), true},
        {hoursAgo(-2), false},
        {QStringLiteral("yesterday"), true},
        {QStringLiteral("-5"), true},
    };
    for (const Case& c : cases) {
        FakeHttpFetch fake;
        settings.clear();
        if (c.stored) {
            settings[UpdateController::kLastCheckKey] = *c.stored;
        }
        auto updates = controller(fake, installedInfo(kFeed));
        // Right after construction nothing is pending; the launch check waits kSettleDelay.
        EXPECT_EQ(fake.pendingCount(), 0) << "the first frame goes first";
        queue.advance(UpdateController::kSettleDelay);
        EXPECT_EQ(fake.pendingCount(), c.checks ? 1 : 0) << c.stored.value_or(QStringLiteral("none")).toStdString();
    }
}

// Each day runs about ten hours with three settle delays, then 14 hours pass on the wall clock
// with no controller. Each launch therefore comes just over a day after the previous check and
// checks once, and the polls during use add none: 3 checks over 3 days.
TEST_F(UpdateControllerTest, aProgramRestartedEachDayStillChecksDaily)
{
    FakeHttpFetch fake;
    int checks = 0;
    for (int day = 0; day < 3; ++day) {
        // Ten hours of use, then quit for the night.
        auto updates = controller(fake, installedInfo(kFeed));
        for (const double hours : {0.0, 1.0, 9.0}) {
            queue.advance(hours * 3600 + UpdateController::kSettleDelay);
            // Answers every pending request and counts each as a check.
            while (fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.2.0"))))) {
                ++checks;
            }
        }
        updates.reset();
        queue.shiftWallClock(14 * 3600);
    }
    EXPECT_EQ(checks, 3);
}

// A check one hour ago prevents one at launch. A day of sleep moves only the wall clock; after
// didWake the check waits another kSettleDelay. A following one-hour nap brings no second request.
TEST_F(UpdateControllerTest, aDayAsleepBringsACheckSoonAfterWaking)
{
    FakeHttpFetch fake;
    settings[UpdateController::kLastCheckKey] = UpdateController::formatLastCheck(queue.now().addSecs(-3600));
    auto updates = controller(fake, installedInfo(kFeed));
    queue.advance(UpdateController::kSettleDelay);
    ASSERT_EQ(fake.pendingCount(), 0);

    // Suspended for the night: the wall clock moves on, the timers do not.
    queue.shiftWallClock(UpdateController::kCheckInterval);
    power.send(PowerEvents::Event::didWake);
    EXPECT_EQ(fake.pendingCount(), 0) << "the network gets time to come up";
    queue.advance(UpdateController::kSettleDelay);
    EXPECT_EQ(fake.pendingCount(), 1);

    // A short nap brings no second check.
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.2.0"))));
    queue.shiftWallClock(3600);
    power.send(PowerEvents::Event::didWake);
    queue.advance(UpdateController::kSettleDelay);
    EXPECT_EQ(fake.requests().size(), 1u);
}

// The last check was an hour ago, so after kCheckInterval minus 2 hours, 23 hours have passed and
// nothing is sent. One more poll plus its tolerance crosses the day, and one request goes out.
TEST_F(UpdateControllerTest, whileRunningItChecksOnceADayOfWallClockHasPassed)
{
    FakeHttpFetch fake;
    settings[UpdateController::kLastCheckKey] = UpdateController::formatLastCheck(queue.now().addSecs(-3600));
    auto updates = controller(fake, installedInfo(kFeed));
    queue.advance(UpdateController::kCheckInterval - 2 * 3600);
    EXPECT_EQ(fake.requests().size(), 0u);
    queue.advance(UpdateController::kPollInterval + UpdateController::kPollTolerance);
    EXPECT_EQ(fake.requests().size(), 1u);
    // One check at a time: the hourly look does not stack another on it.
    queue.advance(3 * UpdateController::kPollInterval);
    EXPECT_EQ(fake.requests().size(), 1u);
}

// Each write of the last-check time throws, yet for the next 23 hours the polls must not check
// again. Only after more than a day (3600 s short of the interval, then 2 hours more) does a
// second request go out.
TEST_F(UpdateControllerTest, settingsThatCannotBeWrittenBringNoHourlyChecks)
{
    FakeHttpFetch fake;
    settingsFail = true;
    auto updates = controller(fake, installedInfo(kFeed));
    queue.advance(UpdateController::kSettleDelay);
    ASSERT_EQ(fake.pendingCount(), 1);
    fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.2.0"))));
    queue.advance(UpdateController::kCheckInterval - 3600);
    EXPECT_EQ(fake.requests().size(), 1u);
    queue.advance(2 * 3600);
    EXPECT_EQ(fake.requests().size(), 2u);
}

TEST_F(UpdateControllerTest, theDailyOfferTakesNoKeyboardAndOnlyAClickAnswersIt)
{
    struct Case {
        int click;
        bool opensPage;
    };
    // Click 0 is "open page", 1 is "not now", and -1 picks no button; only 0 may open the page.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-1, false}}) {
        FakeHttpFetch fake;
        FakeAlerts offers;
        FakeUrlOpener pages;
        UpdateController updates(installedInfo(kFeed),
            UpdateController::Services{fake, offers, pages, queue, queue, power});
        queue.advance(UpdateController::kSettleDelay);
        ASSERT_TRUE(fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0")))));

        // Shown without focus, and the check is over: nothing waits on it.
        EXPECT_EQ(offers.modalCount, 0);
        ASSERT_EQ(offers.unfocused.size(), 1u);
        EXPECT_EQ(offers.unfocused.front().alert.message, UpdateController::newerMessage(QStringLiteral("0.3.0")));
        EXPECT_EQ(offers.unfocused.front().alert.buttons,
            (QStringList{UpdateController::kOpenPageButton, UpdateController::kNotNowButton}));
        EXPECT_TRUE(pages.opened.empty());

        ASSERT_TRUE(offers.click(c.click));
        EXPECT_EQ(pages.opened.size(), c.opensPage ? 1u : 0u) << c.click;
        // The next controller must check at launch again, so the stored last check from this pass
        // is removed.
        settings.clear();
    }
}

// The unfocused offer is clicked after the controller is destroyed, and the click must open no
// page.
TEST_F(UpdateControllerTest, aDailyOfferAnsweredAfterTheControllerIsGoneOpensNothing)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(kFeed));
    queue.advance(UpdateController::kSettleDelay);
    ASSERT_TRUE(fake.answer(HttpResult::response(200, appcast(QStringLiteral("0.3.0")))));
    updates.reset();
    ASSERT_TRUE(alerts.click(0));
    EXPECT_TRUE(urls.opened.empty());
}

// Every answer to checkNow (newer, same, failure) is shown modally and none unfocused. Only the
// newer one offers a page, so one URL opens.
TEST_F(UpdateControllerTest, whatTheUserAskedForIsAnsweredModally)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(kFeed));
    for (const HttpResult& answer : {HttpResult::response(200, appcast(QStringLiteral("0.3.0"))),
             HttpResult::response(200, appcast(QStringLiteral("0.2.0"))), HttpResult::failure(QStringLiteral("offline"))}) {
        updates->checkNow();
        ASSERT_TRUE(fake.answer(answer));
    }
    EXPECT_EQ(alerts.modalCount, 3);
    EXPECT_TRUE(alerts.unfocused.empty());
    EXPECT_EQ(urls.opened.size(), 1u);
}

// A plain http feed on this machine that sends the check elsewhere: every hop
// passes the rule the feed itself passed, judged as the server wrote it. A
// refused hop ends the check as unreachable with its reason in the log, and
// the server it names hears nothing; an allowed hop is followed.
TEST_F(UpdateControllerTest, aRedirectIsFollowedOnlyWhereAFeedCouldHaveBeenConfigured)
{
    // Second local server as a redirect target; each location uses its port, so a followed hop to
    // it would be counted there.
    test::LocalHttpServer other;
    other.answer(200, appcast(QStringLiteral("0.3.0")));
    server.answer(200, appcast(QStringLiteral("0.3.0")));
    const QByteArray port = QByteArray::number(other.url().port());
    struct Case {
        QByteArray location;
        bool followed;
        // The server that answers a followed hop.
        test::LocalHttpServer* answers;
        // For a refused hop, the start of the rule the log names after the address as written.
        const char* rule = "plain http is allowed only";
        // The address as the log shows it, when not the Location text itself.
        QByteArray shown = {};
    };
    // The space reason is shared by three cases whose address a URL parser rejects.
    const char* const space = "it holds a space, which a web address writes as %20";
    const Case cases[] = {
        {"http://127.1:" + port + "/appcast.xml", false, nullptr},
        {"http://0x7f.0.0.1:" + port + "/appcast.xml", false, nullptr},
        {"http://2130706433:" + port + "/appcast.xml", false, nullptr},
        {"http://127.000.0.1:" + port + "/appcast.xml", false, nullptr},
        {"http://user@127.0.0.1:" + port + "/appcast.xml", false, nullptr},
        {"//127.1:" + port + "/appcast.xml", false, nullptr},
        {"http://127.0.0.256:" + port + "/appcast.xml", false, nullptr},
        {"http://evil.example:" + port + "/appcast.xml", false, nullptr},
        // What is wrong with an address the parser refuses is said.
        {"http://127.0.0.1:" + port + "/app cast.xml", false, nullptr, space},
        {"http://127.0.0. 1:" + port + "/appcast.xml", false, nullptr, space},
        {"http://brindo .example:" + port + "/appcast.xml", false, nullptr, space},
        {"http://127.0.0.1:" + port + "/app\tcast.xml", false, nullptr,
            "it holds a control character (U+0009), which a web address writes percent-encoded",
            "http://127.0.0.1:" + port + "/app%09cast.xml"},
        {"http://127.0.0.1:" + port + "/appcast.xml", true, &other},
        {"/moved/appcast.xml", true, &server},
    };
    // One controller serves every case; the log, alerts, opened URLs and the other server's count
    // are reset or measured per case.
    auto updates = controller(http, installedInfo(server.url()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        alerts.shown.clear();
        logged.clear();
        urls.opened.clear();
        // other's request count accumulates across cases, so each case compares against its own
        // starting value.
        const int otherRequests = other.requestCount();
        // Only the next request gets the redirect, so the answer from the followed hop is a plain
        // appcast.
        server.redirectOnce(c.location);
        updates->checkNow();
        ASSERT_TRUE(waitForAlerts(1));
        if (c.followed) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
            EXPECT_EQ(alerts.shown.front().message, UpdateController::newerMessage(QStringLiteral("0.3.0")));
            EXPECT_EQ(other.requestCount() - otherRequests, c.answers == &other ? 1 : 0);
        } else {
            EXPECT_EQ(other.requestCount(), otherRequests);
            EXPECT_EQ(alerts.shown.front().message, UpdateController::kUnreachableMessage);
            // A scheme-relative location takes the feed's http scheme, so the refusal is built
            // from "http:" + location.
            const QString written = c.location.startsWith("//") ? "http:" + QString::fromUtf8(c.location)
                                                                 : QString::fromUtf8(c.location);
            EXPECT_EQ(logged, QStringList {"appcast unreachable: a redirect to " + *UpdateFeed::refusal(written)});
            // For the tab case the log shows the address with the tab percent-encoded, not the raw
            // Location text.
            const QString shown = c.shown.isEmpty() ? written : QString::fromUtf8(c.shown);
            EXPECT_TRUE(logged.value(0).contains(shown + QStringLiteral(" is refused: ") + QString::fromUtf8(c.rule)))
                << logged.value(0).toStdString();
        }
    }
}

// The check hands the fetcher the feed's own rule for every redirect: this
// machine's plain http only as an address as written, https anywhere.
TEST_F(UpdateControllerTest, theCheckAsksForEveryRedirectToPassTheFeedsRule)
{
    FakeHttpFetch fake;
    auto updates = controller(fake, installedInfo(QUrl(QStringLiteral("https://brindo.example/appcast.xml"))));
    updates->checkNow();
    ASSERT_EQ(fake.requests().size(), 1u);
    // The fake keeps the redirect rule handed over with the request. It returns nullopt for an
    // allowed address and UpdateFeed::refusal's text for a refused one.
    const RedirectRule& rule = fake.requests().front().redirects;
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule(QStringLiteral("https://cdn.brindo.example/appcast.xml")), std::nullopt);
    EXPECT_EQ(rule(QStringLiteral("http://127.0.0.1:8080/appcast.xml")), std::nullopt);
    for (const char* refused : {"http://127.1/appcast.xml", "http://evil.example/appcast.xml",
             "http://user@127.0.0.1/appcast.xml", "ftp://brindo.example/appcast.xml"}) {
        EXPECT_EQ(rule(QString::fromLatin1(refused)), UpdateFeed::refusal(QString::fromLatin1(refused))) << refused;
        EXPECT_TRUE(rule(QString::fromLatin1(refused)).has_value()) << refused;
    }
}

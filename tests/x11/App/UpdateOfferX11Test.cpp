#include "app/App/UpdateController.h"

#include "platform/Alerts/MessageBoxAlerts.h"
#include "platform/AppInfo/AppInfo.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Urls/FakeUrlOpener.h"
#include "support/Snapshot.h"
#include "x11/support/OtherProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brindo;
using brindo::test::runTool;
using brindo::test::visibleWindowNamed;

namespace {

constexpr int kWaitMs = 5000;
const QUrl kFeed(QStringLiteral("https://brindo.example/appcast.xml"));
const QUrl kPage(QStringLiteral("https://brindo.example/releases/0.3.0"));

QByteArray appcast()
{
    return QByteArrayLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel><item><sparkle:shortVersionString>0.3.0</sparkle:shortVersionString>
    <link>https://brindo.example/releases/0.3.0</link></item></channel>
</rss>)");
}

bool xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

// The X window that has the keyboard, as xdotool reports it; 0 when unknown.
quint64 focusedWindow()
{
    const auto focused = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    return focused ? focused->toULongLong() : 0;
}

// A window of another program that prints every key it gets: xev.
class KeyLog {
public:
    explicit KeyLog(const QString& title)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-name"),
                                                     title, QStringLiteral("-geometry"), QStringLiteral("500x300+80+80"),
                                                     QStringLiteral("-event"), QStringLiteral("keyboard")});
        window_ = visibleWindowNamed(title, kWaitMs);
    }
    ~KeyLog()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }
    KeyLog(const KeyLog&) = delete;
    KeyLog& operator=(const KeyLog&) = delete;

    quint64 window() const { return window_; }
    QString hexWindow() const { return QStringLiteral("0x%1").arg(window_, 0, 16); }

    // The key symbols of the key presses it has printed so far.
    QStringList pressedKeys()
    {
        log_ += QString::fromLocal8Bit(process_.readAll());
        QStringList keys;
        bool inPress = false;
        const QStringList lines = log_.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("KeyPress event"))) {
                inPress = true;
            } else if (line.startsWith(QLatin1String("KeyRelease event"))) {
                inPress = false;
            } else if (inPress && line.contains(QLatin1String("keysym"))) {
                // "... (keysym 0x20, space), same_screen YES,"
                const qsizetype comma = line.indexOf(QLatin1String(", "), line.indexOf(QLatin1String("keysym")));
                const qsizetype close = line.indexOf(QLatin1Char(')'), comma);
                if (comma > 0 && close > comma) {
                    keys << line.mid(comma + 2, close - comma - 2);
                }
                inPress = false;
            }
        }
        return keys;
    }

private:
    QProcess process_;
    QString log_;
    quint64 window_ = 0;
};

QMessageBox* visibleBox()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QAbstractButton* buttonWithText(QMessageBox& box, const QString& text)
{
    const auto buttons = box.buttons();
    for (QAbstractButton* button : buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

class UpdateOfferX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    // Runs the check brindo makes on its own until its answer has come.
    // Returns whether handing over the answer held the caller: a modal alert
    // runs a loop of its own there, which only the watchdog ends. (Not
    // timed: a busy machine may take long to show a box that holds nothing.)
    bool answeringTheDailyCheckHolds()
    {
        queue.advance(UpdateController::kSettleDelay);
        EXPECT_EQ(http.pendingCount(), 1);
        // A modal alert would hold the answer here; this ends such a wait so
        // that the test can fail rather than hang.
        bool endedAWait = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&endedAWait] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                endedAWait = true;
                modal->close();
            }
        });
        watchdog.start(3000);
        http.answer(HttpResult::response(200, appcast()));
        return endedAWait;
    }

    FakeHttpFetch http;
    MessageBoxAlerts alerts;
    FakeUrlOpener urls;
    ManualMainQueue queue;
    FakePowerEvents power;
    UpdateController updates{AppInfo{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), kFeed.toString(),
                                 QStringLiteral("pk0123")},
        UpdateController::Services{http, alerts, urls, queue, queue, power}};
};

} // namespace

// Someone is typing in another program when the daily check finds a new
// version: the offer shows, but the keys go on reaching that program, a space
// or a return opens nothing, and brindo's own loop goes on running.
TEST_F(UpdateOfferX11Test, theDailyOfferLeavesTheKeyboardWhereItIs)
{
    KeyLog typing(QStringLiteral("brindo-typing-target"));
    ASSERT_NE(typing.window(), 0u);
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), typing.hexWindow()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedWindow() == typing.window(); }, kWaitMs));

    EXPECT_FALSE(answeringTheDailyCheckHolds()) << "the offer held the program";
    QPointer<QMessageBox> box = visibleBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kWaitMs));
    EXPECT_EQ(box->text(), UpdateController::newerMessage(QStringLiteral("0.3.0")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Give the window manager time to hand the keyboard over, if it would.
    QTest::qWait(300);
    EXPECT_EQ(focusedWindow(), typing.window());
    EXPECT_NE(QApplication::activeWindow(), box.data());

    // A timer of the program fires while the offer is up.
    bool ticked = false;
    QTimer::singleShot(10, [&ticked] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, kWaitMs));

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("a b")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("space"),
        QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return typing.pressedKeys().size() >= 6; }, kWaitMs));
    EXPECT_EQ(typing.pressedKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("space"), QStringLiteral("b"),
                                        QStringLiteral("Return"), QStringLiteral("space"), QStringLiteral("Escape")}));
    EXPECT_EQ(focusedWindow(), typing.window());
    QTest::qWait(100);
    EXPECT_TRUE(box && box->isVisible()) << "a key answered the offer";
    EXPECT_TRUE(urls.opened.empty());

    const QRect frame = box->frameGeometry();
    test::saveSnapshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("update-offer-x11"));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(frame));

    // A click answers it.
    QAbstractButton* open = buttonWithText(*box, UpdateController::kOpenPageButton);
    ASSERT_NE(open, nullptr);
    const QPoint target = open->mapToGlobal(open->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
        QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !urls.opened.empty(); }, kWaitMs));
    EXPECT_EQ(urls.opened, (std::vector<QUrl>{kPage}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, kWaitMs)) << "the answered box stays";
}

/*
 * Tests the power events that subscribers receive through Subscription handles. FakePowerEvents
 * runs the handlers for an event in subscription order, and only while their handle is kept.
 * SystemPowerEvents turns SIGTERM and SIGHUP into quitRequested, delivered later from the event
 * loop. It also follows logind over a private D-Bus: watchSleep takes one delay inhibitor,
 * PrepareForSleep(true) runs willSleep with it held and then lets it go, and
 * PrepareForSleep(false) takes a fresh one before didWake runs.
 */
#include "platform/Power/PowerEvents.h"

#include "support/PrivateBus.h"
#include "platform/Power/SystemPowerEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace brindo;

TEST(PowerEventsTest, handlersRunInOrderWhileTheirSubscriptionIsKept)
{
    FakePowerEvents power;
    QStringList calls;
    Subscription first = power.subscribe(PowerEvents::Event::didWake, [&] { calls << "first"; });
    Subscription second = power.subscribe(PowerEvents::Event::didWake, [&] { calls << "second"; });
    Subscription sleeping = power.subscribe(PowerEvents::Event::willSleep, [&] { calls << "sleep"; });

    power.send(PowerEvents::Event::didWake);
    // The first handler is gone after this, so the second didWake runs only "second"; willSleep
    // and quitRequested are never answered by these handlers.
    first.reset();
    power.send(PowerEvents::Event::didWake);
    power.send(PowerEvents::Event::quitRequested);

    EXPECT_EQ(calls, (QStringList{"first", "second", "second"}));
}

TEST(PowerEventsTest, termAndHangUpAskToQuitOnTheMainThread)
{
    SystemPowerEvents power;
    int quits = 0;
    Subscription subscription = power.subscribe(PowerEvents::Event::quitRequested, [&] { ++quits; });

    // A raised signal runs its handler before raise returns, so the zero count just after shows
    // the quit is deferred.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // Not from inside the signal handler: only once the event loop reads the pipe.
    EXPECT_EQ(quits, 0);
    // qWaitFor keeps spinning the event loop for up to two seconds, which is what lets the
    // deferred quit arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));

    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, 2000));
}

namespace {

// logind's manager as far as sleep goes: Inhibit hands out a descriptor and
// remembers what was asked; the test sends PrepareForSleep itself.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Inhibit runs on logindThread while the test reads from the main thread, so the count is
    // atomic and the arguments sit behind the mutex.
    QAtomicInt inhibits = 0;
    QStringList lastArguments;
    QMutex mutex;

public slots:
    // Records the request, then answers with the read end of a fresh pipe; on pipe failure the
    // reply holds an invalid descriptor.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        {
            QMutexLocker lock(&mutex);
            lastArguments = {what, who, why, mode};
        }
        inhibits.fetchAndAddOrdered(1);
        int fds[2];
        if (::pipe(fds) != 0) {
            return {};
        }
        // QDBusUnixFileDescriptor keeps its own duplicate, so both pipe ends can be closed here.
        QDBusUnixFileDescriptor handed(fds[0]);
        ::close(fds[0]);
        ::close(fds[1]);
        return handed;
    }
};


} // namespace

TEST(PowerEventsTest, sleepIsSavedUnderADelayInhibitorThatIsTakenAgainOnWake)
{
    // A private bus needs a dbus-daemon on the path; without one the test is skipped rather than
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());

    QThread logindThread;
    auto* logind = new FakeLogind;
    // The fake's slots run on its own thread; deleteLater on finished destroys it there once the
    // thread stops.
    logind->moveToThread(&logindThread);
    QObject::connect(&logindThread, &QThread::finished, logind, &QObject::deleteLater);
    logindThread.start();
    // Separately named connections make the fake service and the client distinct peers on the same
    // bus.
    QDBusConnection logindBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("logind"));
    ASSERT_TRUE(logindBus.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(logindBus.registerObject(QStringLiteral("/org/freedesktop/login1"), logind, QDBusConnection::ExportAllSlots));

    {
        QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
        SystemPowerEvents power(clientBus);
        // Nothing is asked of logind until sleep is watched.
        EXPECT_FALSE(power.watchesSleep());
        EXPECT_EQ(logind->inhibits.loadAcquire(), 0);
        // Watching twice must not ask logind again: the inhibit count stays at 1.
        power.watchSleep();
        power.watchSleep();
        ASSERT_TRUE(power.watchesSleep());
        EXPECT_TRUE(power.holdsInhibitor());
        EXPECT_EQ(logind->inhibits.loadAcquire(), 1);
        {
            QMutexLocker lock(&logind->mutex);
            ASSERT_EQ(logind->lastArguments.size(), 4);
            EXPECT_EQ(logind->lastArguments[0], "sleep");
            EXPECT_EQ(logind->lastArguments[3], "delay");
        }

        QStringList seen;
        // Each handler records whether the inhibitor is held at the moment it runs.
        Subscription sleeping = power.subscribe(PowerEvents::Event::willSleep,
            [&] { seen << QStringLiteral("willSleep, inhibited: %1").arg(power.holdsInhibitor()); });
        Subscription waking = power.subscribe(PowerEvents::Event::didWake,
            [&] { seen << QStringLiteral("didWake, inhibited: %1").arg(power.holdsInhibitor()); });

        // Emits logind's PrepareForSleep as if from the service: true before suspending, false
        // after resuming.
        const auto prepare = [&](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
            signal << start;
            logindBus.send(signal);
        };
        prepare(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
        // The pause is saved while the suspend still waits, then it may go on.
        EXPECT_EQ(seen[0], "willSleep, inhibited: 1");
        EXPECT_FALSE(power.holdsInhibitor());

        prepare(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
        // On wake a new inhibitor is taken before the didWake handlers run, which makes two
        // Inhibit calls in all.
        EXPECT_EQ(seen[1], "didWake, inhibited: 1");
        EXPECT_EQ(logind->inhibits.loadAcquire(), 2);
    }
    // The block has ended, so power and its connection handle are destroyed before the named
    // connections are dropped.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    // Stopping the thread emits finished, which deletes the fake logind.
    logindThread.quit();
    logindThread.wait();
}

#include "PowerEventsTest.moc"

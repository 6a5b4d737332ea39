#include "platform/Power/PowerEvents.h"
#include "platform/Power/SystemPowerEvents.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace brindo;

TEST(PowerEventsTest, handlersRunInOrderWhileTheirSubscriptionIsKept)
{
    FakePowerEvents power;
    QStringList calls;
    Subscription first = power.subscribe(PowerEvents::Event::didWake, [&] { calls << "first"; });
    Subscription second = power.subscribe(PowerEvents::Event::didWake, [&] { calls << "second"; });
    Subscription sleeping = power.subscribe(PowerEvents::Event::willSleep, [&] { calls << "sleep"; });

    power.send(PowerEvents::Event::didWake);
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

    ASSERT_EQ(std::raise(SIGTERM), 0);
    // Not from inside the signal handler: only once the event loop reads the pipe.
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));

    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, 2000));
}

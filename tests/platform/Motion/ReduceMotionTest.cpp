/*
 * Checks how reduce motion is decided: which shapes of a desktop enable-animations value give an
 * answer, that the override beats the BRINDO_REDUCE_MOTION variable, and that following the
 * desktop asks the settings portal once, without waiting, then follows its change signal.
 * ReduceMotion keeps its state across tests, so the desktop tests reset it at their start and end.
 */
#include "platform/Motion/ReduceMotion.h"

#include "support/PrivateBus.h"

#include "support/ScopedEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// A stand-in for the desktop's settings portal, answering from its own thread
// and bus connection as the real one would from its own process.
class FakeSettingsPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Set before the object moves to its thread and that thread starts, so Read sees the value set
    // here.
    bool enableAnimations = true;
    // Counted on the portal's thread and read on the test's, hence atomic.
    QAtomicInt reads = 0;

public slots:
    // The portal's first version wraps the value in a second variant.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        reads.fetchAndAddOrdered(1);
        // Any other setting gets an empty string wrapped the same way, which is a value of the
        // wrong type.
        if (group != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(enableAnimations)));
    }
};


} // namespace

TEST(ReduceMotion, readsGnomeEnableAnimations)
{
    struct Case {
        QVariant value;
        std::optional<bool> reduce;
    };
    // A bool counts wrapped in zero, one or two D-Bus variants, and animations false means reduce
    // true; a string, an integer or an empty variant gives no answer.
    const Case cases[] = {
        {QVariant(true), false},
        {QVariant(false), true},
        {QVariant::fromValue(QDBusVariant(false)), true},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true)))), false},
        {QVariant(QStringLiteral("false")), std::nullopt},
        {QVariant(0), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReduceMotion::fromEnableAnimations(c.value), c.reduce) << c.value.typeName();
    }
}

TEST(ReduceMotion, overrideComesBeforeTheEnvironment)
{
    const test::ScopedEnvironment reduce("BRINDO_REDUCE_MOTION", "1");
    EXPECT_TRUE(ReduceMotion::isOn());
    // The override wins while it is set, though the variable still says 1.
    ReduceMotion::setOverride(false);
    EXPECT_FALSE(ReduceMotion::isOn());
    ReduceMotion::setOverride(std::nullopt);
    // A second scope on the same variable sets it to 0; with the override cleared, the variable
    // decides again.
    const test::ScopedEnvironment animate("BRINDO_REDUCE_MOTION", "0");
    EXPECT_FALSE(ReduceMotion::isOn());
}

TEST(ReduceMotion, followsTheDesktopSettingThroughThePortal)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const test::ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // nullopt removes the variable, so only the desktop can turn reduction on.
    const test::ScopedEnvironment noOverride("BRINDO_REDUCE_MOTION", std::nullopt);

    QThread portalThread;
    auto* portal = new FakeSettingsPortal;
    portal->enableAnimations = false;
    portal->moveToThread(&portalThread);
    QObject::connect(&portalThread, &QThread::finished, portal, &QObject::deleteLater);
    portalThread.start();
    // A second named connection makes the portal a separate peer from the session connection
    // ReduceMotion opens.
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
        QDBusConnection::ExportAllSlots));

    ReduceMotion::resetDesktopSetting();
    // Until the desktop is followed, motion is allowed and the portal is not asked.
    EXPECT_FALSE(ReduceMotion::isOn());
    QTest::qWait(50);
    EXPECT_FALSE(ReduceMotion::isOn());
    EXPECT_EQ(portal->reads.loadAcquire(), 0);

    ReduceMotion::followDesktop();
    // A second call asks nothing more: reads is still 1 below.
    ReduceMotion::followDesktop();
    // The portal's answer comes on a later turn: nothing waits for it.
    EXPECT_FALSE(ReduceMotion::isOn()) << "no answer yet";
    // qWaitFor turns the event loop, which delivers the reply; enableAnimations is false, so
    // reduction turns on.
    EXPECT_TRUE(QTest::qWaitFor([] { return ReduceMotion::isOn(); }, 5000)) << "animations are off on the desktop";
    EXPECT_EQ(portal->reads.loadAcquire(), 1) << "asked once";

    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // Unlike Read's answer, the signal's value is wrapped only once; true means animations are on
    // again.
    changed << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
            << QVariant::fromValue(QDBusVariant(true));
    portalBus.send(changed);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ReduceMotion::isOn(); }, 5000)) << "the change signal turns it off";

    ReduceMotion::resetDesktopSetting();
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    portalThread.quit();
    portalThread.wait();
}

TEST(ReduceMotion, withoutASessionBusTheDesktopSaysNothing)
{
    const test::ScopedEnvironment noOverride("BRINDO_REDUCE_MOTION", std::nullopt);
    const test::ScopedEnvironment noAddress("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // With no address and a runtime directory that does not exist, no session bus can be found.
    const test::ScopedEnvironment noRuntimeDir("XDG_RUNTIME_DIR", "/nonexistent");
    ReduceMotion::resetDesktopSetting();
    ReduceMotion::followDesktop();
    EXPECT_FALSE(ReduceMotion::isOn());
    ReduceMotion::resetDesktopSetting();
}

#include "ReduceMotionTest.moc"

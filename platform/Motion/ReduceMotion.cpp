#include "platform/Motion/ReduceMotion.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QtGlobal>

namespace brindo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");
// The first decision waits at most this long for a portal that hangs.
constexpr int kReadTimeoutMs = 250;

std::optional<bool> overrideValue;

// The portal wraps values in variants, once or twice depending on its version.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// Without a session bus address libdbus would try to autolaunch a bus; we
// rather go without the setting.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The cached desktop value and the subscription that keeps it current.
class DesktopSetting final : public QObject {
    Q_OBJECT
public:
    explicit DesktopSetting(QObject* parent) : QObject(parent) { load(); }

    bool reduceMotion = false;

public slots:
    // Takes the whole message: the value arrives as a variant that QtDBus
    // would otherwise have to match against a registered slot type.
    void settingChanged(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() == 3 && args.at(0).toString() == kNamespace && args.at(1).toString() == kKey) {
            if (const auto reduce = ReduceMotion::fromEnableAnimations(args.at(2))) {
                reduceMotion = *reduce;
            }
        }
    }

private:
    void load()
    {
        if (!sessionBusConfigured()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
            SLOT(settingChanged(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
            QStringLiteral("Read"));
        call << kNamespace << kKey;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            if (const auto reduce = ReduceMotion::fromEnableAnimations(unwrap(reply.arguments().constFirst()))) {
                reduceMotion = *reduce;
            }
        }
    }
};

DesktopSetting* desktopSetting = nullptr;

bool desktopReduceMotion()
{
    if (desktopSetting == nullptr) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return false;
        }
        desktopSetting = new DesktopSetting(app);
        QObject::connect(desktopSetting, &QObject::destroyed, [] { desktopSetting = nullptr; });
    }
    return desktopSetting->reduceMotion;
}

} // namespace

bool ReduceMotion::isOn()
{
    if (overrideValue) {
        return *overrideValue;
    }
    const QByteArray env = qgetenv("BRINDO_REDUCE_MOTION");
    if (!env.isEmpty()) {
        return env != "0";
    }
    return desktopReduceMotion();
}

void ReduceMotion::setOverride(std::optional<bool> value)
{
    overrideValue = value;
}

std::optional<bool> ReduceMotion::fromEnableAnimations(const QVariant& value)
{
    const QVariant plain = unwrap(value);
    if (plain.userType() != QMetaType::Bool) {
        return std::nullopt;
    }
    return !plain.toBool();
}

void ReduceMotion::resetDesktopSetting()
{
    delete desktopSetting;
    desktopSetting = nullptr;
}

} // namespace brindo

#include "ReduceMotion.moc"

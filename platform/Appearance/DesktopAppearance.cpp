#include "platform/Appearance/DesktopAppearance.h"

#include <QDBusConnection>
#include <QEvent>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace brindo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// Reading waits at most this long for a portal that hangs.
constexpr int kReadTimeoutMs = 250;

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

bool paletteIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent)
    : QObject(parent)
{
    if (sessionBusConfigured()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
            QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                QStringLiteral("Read"));
            call << kNamespace << kKey;
            const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                portalDark_ = fromColorScheme(reply.arguments().constFirst());
            }
        }
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    lastDark_ = isDark();
}

bool DesktopAppearance::isDark() const
{
    return portalDark_ ? *portalDark_ : paletteIsDark();
}

std::optional<bool> DesktopAppearance::fromColorScheme(const QVariant& value)
{
    const QVariant plain = unwrap(value);
    bool isNumber = false;
    const uint scheme = plain.toUInt(&isNumber);
    if (!isNumber || plain.userType() == QMetaType::QString) {
        return std::nullopt;
    }
    if (scheme == 1) {
        return true;
    }
    if (scheme == 2) {
        return false;
    }
    return std::nullopt;
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        paletteChanged();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::settingChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 3 || args.at(0).toString() != kNamespace || args.at(1).toString() != kKey) {
        return;
    }
    portalDark_ = fromColorScheme(args.at(2));
    paletteChanged();
}

void DesktopAppearance::paletteChanged()
{
    const bool dark = isDark();
    if (dark == lastDark_) {
        return;
    }
    lastDark_ = dark;
    const auto changed = onChange;
    changed();
}

} // namespace brindo

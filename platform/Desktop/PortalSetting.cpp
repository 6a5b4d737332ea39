/*
 * Reads one portal setting asynchronously, then tracks SettingChanged signals; both pass through
 * take(), which strips variant wrappers, stores the value and calls onChange. Without a
 * configured, connected session bus the constructor stops early, leaving the value absent and
 * onChange never called. Once a change for this namespace and key has been announced, a late reply
 * to the first read is dropped so it cannot overwrite the newer value.
 */
#include "platform/Desktop/PortalSetting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>

namespace brindo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

PortalSetting::PortalSetting(QString nameSpace, QString key, QObject* parent)
    : QObject(parent)
    , nameSpace_(std::move(nameSpace))
    , key_(std::move(key))
{
    if (!sessionBusConfigured()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Subscribing before sending Read keeps a change announced while the read is pending from
    // being missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << nameSpace_ << key_;
    // Asked without waiting: at login the portal may still be starting, and
    // nothing on screen should wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // Error and timeout replies also finish here; the type and argument checks below drop
        // them.
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // A change announced meanwhile is newer than what was read.
        if (announced_ || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        take(reply.arguments().constFirst());
    });
}

QVariant PortalSetting::unwrap(QVariant value)
{
    // Loops because the value may be wrapped more than once; anything that is not a QDBusVariant
    // comes back as is.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

bool PortalSetting::sessionBusConfigured()
{
    // An explicit bus address is enough; otherwise the conventional socket under XDG_RUNTIME_DIR
    // must exist.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void PortalSetting::settingChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // The signal carries namespace, key and value, and announcements for every other portal
    // setting arrive here too, so only an exact match is taken.
    if (args.size() != 3 || args.at(0).toString() != nameSpace_ || args.at(1).toString() != key_) {
        return;
    }
    announced_ = true;
    take(args.at(2));
}

void PortalSetting::take(const QVariant& value)
{
    value_ = unwrap(value);
    // onChange is copied first so the call stays valid if the handler reassigns it.
    const auto changed = onChange;
    changed(*value_);
}

} // namespace brindo

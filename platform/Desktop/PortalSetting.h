#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDBusMessage;

namespace brindo {

// One setting of the desktop's settings portal (org.freedesktop.portal.Settings):
// asked for once when made, without waiting for the answer, and followed through
// the portal's change signal; both arrive through onChange. Where there is no
// session bus or no portal the value stays absent.
class PortalSetting final : public QObject {
    Q_OBJECT

public:
    // The first read gives up on a portal that hangs after this long.
    static constexpr int kReadTimeoutMs = 250;

    PortalSetting(QString nameSpace, QString key, QObject* parent = nullptr);

    // The value as last read or announced, its variant wrappers taken off.
    const std::optional<QVariant>& value() const { return value_; }
    // When the first read is answered, and after the portal announced a new value.
    std::function<void(const QVariant& value)> onChange = [](const QVariant&) {};

    // The portal wraps values in variants, once or twice depending on its version.
    static QVariant unwrap(QVariant value);
    // Without a session bus address libdbus would try to autolaunch a bus; we
    // rather go without the setting.
    static bool sessionBusConfigured();

private slots:
    // Takes the whole message: the value arrives as a variant that QtDBus
    // would otherwise have to match against a registered slot type.
    void settingChanged(const QDBusMessage& message);

private:
    void take(const QVariant& value);

    QString nameSpace_;
    QString key_;
    std::optional<QVariant> value_;
    bool announced_ = false;
};

} // namespace brindo

/*
 * Decides whether motion should be reduced: a test override wins, then the BRINDO_REDUCE_MOTION
 * environment variable, then a cached desktop value. followDesktop creates one DesktopSetting,
 * owned by the application object, which reads enable-animations through PortalSetting and
 * refreshes its flag on each change. Until that object exists, or after it is gone, the desktop
 * part answers false, so motion stays allowed.
 */
#include "platform/Motion/ReduceMotion.h"

#include "platform/Desktop/PortalSetting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

namespace brindo {

namespace {

// Set only through setOverride; empty means the normal lookup.
std::optional<bool> overrideValue;

// The cached desktop value, kept current by the portal's change signal.
class DesktopSetting final : public QObject {
public:
    explicit DesktopSetting(QObject* parent)
        : QObject(parent)
        , setting_(new PortalSetting(
              QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), this))
    {
        // The portal may have no value yet; reduceMotion then stays false until onChange brings
        // one.
        if (const auto& value = setting_->value()) {
            take(*value);
        }
        setting_->onChange = [this](const QVariant& value) { take(value); };
    }

    bool reduceMotion = false;

private:
    void take(const QVariant& value)
    {
        // A value that is not a boolean keeps the previous answer.
        if (const auto reduce = ReduceMotion::fromEnableAnimations(value)) {
            reduceMotion = *reduce;
        }
    }

    PortalSetting* setting_;
};

DesktopSetting* desktopSetting = nullptr;

bool desktopReduceMotion()
{
    return desktopSetting != nullptr && desktopSetting->reduceMotion;
}

} // namespace

bool ReduceMotion::isOn()
{
    if (overrideValue) {
        return *overrideValue;
    }
    const QByteArray env = qgetenv("BRINDO_REDUCE_MOTION");
    if (!env.isEmpty()) {
        // Any non-empty value but "0" counts as on, so "yes" or "2" reduce motion too.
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
    const QVariant plain = PortalSetting::unwrap(value);
    if (plain.userType() != QMetaType::Bool) {
        return std::nullopt;
    }
    return !plain.toBool();
}

void ReduceMotion::followDesktop()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no parent to own the setting, so nothing is followed
    // yet.
    if (desktopSetting != nullptr || app == nullptr) {
        return;
    }
    desktopSetting = new DesktopSetting(app);
    // Clears the pointer when the application deletes the setting, so desktopReduceMotion never
    // reads a deleted object.
    QObject::connect(desktopSetting, &QObject::destroyed, [] { desktopSetting = nullptr; });
}

void ReduceMotion::resetDesktopSetting()
{
    // Deleting also fires the destroyed handler, which nulls the same pointer.
    delete desktopSetting;
    desktopSetting = nullptr;
}

} // namespace brindo


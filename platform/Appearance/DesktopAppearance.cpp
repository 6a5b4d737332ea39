/*
 * Decides dark or light from the portal's answer when it gave one, else from the application
 * palette, and calls onChange only when that verdict flips. Palette changes arrive through the
 * application event filter; follow() creates the portal setting once, and each portal value passes
 * through the same flip check.
 */
#include "platform/Appearance/DesktopAppearance.h"

#include "platform/Motion/ReduceMotion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace brindo {

namespace {

bool paletteIsDark()
{
    // Lightness runs 0 to 255, so a window colour below the midpoint counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    // The starting verdict is recorded so that paletteChanged reports only real flips.
    lastDark_ = isDark();
}

void DesktopAppearance::follow()
{
    if (colorScheme_) {
        return;
    }
    colorScheme_ = new PortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), this);
    colorScheme_->onChange = [this](const QVariant& value) {
        portalDark_ = fromColorScheme(value);
        paletteChanged();
    };
    ReduceMotion::followDesktop();
}

bool DesktopAppearance::isDark() const
{
    return portalDark_ ? *portalDark_ : paletteIsDark();
}

std::optional<bool> DesktopAppearance::fromColorScheme(const QVariant& value)
{
    const QVariant plain = PortalSetting::unwrap(value);
    bool isNumber = false;
    const uint scheme = plain.toUInt(&isNumber);
    // A string such as "1" would convert to a number, so strings are refused explicitly.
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

void DesktopAppearance::paletteChanged()
{
    const bool dark = isDark();
    if (dark == lastDark_) {
        return;
    }
    lastDark_ = dark;
    // onChange is copied first so the call stays valid if the handler reassigns it.
    const auto changed = onChange;
    changed();
}

} // namespace brindo

#pragma once

#include "platform/Appearance/Appearance.h"
#include "platform/Desktop/PortalSetting.h"

#include <QObject>
#include <QVariant>

#include <optional>


namespace brindo {

// The desktop's appearance from the settings portal's
// org.freedesktop.appearance color-scheme (1 prefers dark, 2 prefers light),
// kept current by the portal's change signal. Where the portal has no
// preference, is missing or has not been asked yet (before follow()), the
// application palette decides: a dark window colour means dark. follow()
// also has reduce motion follow the desktop.
class DesktopAppearance final : public QObject, public Appearance {
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject* parent = nullptr);

    bool isDark() const override;
    void follow() override;

    // What a color-scheme value says: dark, light, or nothing (0, or not a
    // number).
    static std::optional<bool> fromColorScheme(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paletteChanged();

    PortalSetting* colorScheme_ = nullptr;
    std::optional<bool> portalDark_;
    bool lastDark_ = false;
};

} // namespace brindo

#pragma once

#include <QVariant>

#include <optional>

namespace brindo {

// The desktop's reduce-motion preference, read afresh at each decision.
// Order: a test override, then BRINDO_REDUCE_MOTION=1/0, then the desktop
// setting (GNOME's enable-animations through the settings portal, asked for
// once followDesktop() has been called and then kept up to date by the
// portal's change signal); motion is allowed until the desktop answers.
class ReduceMotion {
public:
    static bool isOn();
    // Tests pin the value; std::nullopt returns to the normal lookup.
    static void setOverride(std::optional<bool> value);

    // What a value of org.gnome.desktop.interface enable-animations means:
    // animations off asks for reduced motion. Anything but a boolean says nothing.
    static std::optional<bool> fromEnableAnimations(const QVariant& value);

    // Asks the portal for the desktop setting, without waiting, and follows
    // it from then on. Calling it again does nothing.
    static void followDesktop();
    // Forgets the desktop value and stops following it (tests that bring
    // their own session bus).
    static void resetDesktopSetting();
};

} // namespace brindo

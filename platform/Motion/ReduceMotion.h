#pragma once

#include <QVariant>

#include <optional>

namespace brindo {

// The desktop's reduce-motion preference, read afresh at each decision.
// Order: a test override, then BRINDO_REDUCE_MOTION=1/0, then the desktop
// setting (GNOME's enable-animations through the settings portal, read once
// and then kept up to date by the portal's change signal).
class ReduceMotion {
public:
    static bool isOn();
    // Tests pin the value; std::nullopt returns to the normal lookup.
    static void setOverride(std::optional<bool> value);

    // What a value of org.gnome.desktop.interface enable-animations means:
    // animations off asks for reduced motion. Anything but a boolean says nothing.
    static std::optional<bool> fromEnableAnimations(const QVariant& value);

    // Forgets the desktop value so the next decision asks the portal again
    // (tests that bring their own session bus).
    static void resetDesktopSetting();
};

} // namespace brindo

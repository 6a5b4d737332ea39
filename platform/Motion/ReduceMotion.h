#pragma once

#include <optional>

namespace brindo {

// The desktop's reduce-motion preference, read afresh at each decision.
// Order: a test override, then BRINDO_REDUCE_MOTION=1/0, then the desktop
// setting (GNOME's enable-animations through the settings portal).
class ReduceMotion {
public:
    static bool isOn();
    // Tests pin the value; std::nullopt returns to the normal lookup.
    static void setOverride(std::optional<bool> value);
};

} // namespace brindo

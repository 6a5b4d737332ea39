#pragma once

#include <functional>

namespace brindo {

// Whether the desktop is in its light or its dark appearance, and word when
// that changes.
class Appearance {
public:
    virtual ~Appearance() = default;
    virtual bool isDark() const = 0;

    // Starts asking the desktop for its appearance (the colour scheme and
    // reduce motion) without waiting for the answer; until it comes, both
    // keep their defaults. Calling it again does nothing.
    virtual void follow() {}

    // Called on the main thread after the desktop switched appearance.
    std::function<void()> onChange = [] {};
};

} // namespace brindo

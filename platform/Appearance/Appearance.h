#pragma once

#include <functional>

namespace brindo {

// Whether the desktop is in its light or its dark appearance, and word when
// that changes.
class Appearance {
public:
    virtual ~Appearance() = default;
    virtual bool isDark() const = 0;

    // Called on the main thread after the desktop switched appearance.
    std::function<void()> onChange = [] {};
};

} // namespace brindo

#pragma once

#include "platform/Appearance/Appearance.h"

namespace brindo {

// An appearance for tests: set() switches it and reports the change.
class FakeAppearance final : public Appearance {
public:
    bool isDark() const override { return dark_; }
    void follow() override { following = true; }

    // Whether follow() was called.
    bool following = false;

    void set(bool dark)
    {
        if (dark == dark_) {
            return;
        }
        dark_ = dark;
        const auto changed = onChange;
        changed();
    }

private:
    bool dark_ = false;
};

} // namespace brindo

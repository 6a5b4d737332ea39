#pragma once

#include "platform/Windows/WindowList.h"

namespace brindo {

// A window list for tests: the windows the test sets, or unreadable.
class FakeWindowList final : public WindowList {
public:
    static constexpr qint64 kOwnPid = 4242;

    std::optional<std::vector<WindowInfo>> onScreenWindows() override
    {
        ++reads;
        if (!readable) {
            return std::nullopt;
        }
        return windows;
    }
    qint64 ownProcessId() const override { return kOwnPid; }

    std::vector<WindowInfo> windows;
    bool readable = true;
    int reads = 0;
};

} // namespace brindo

#pragma once

#include "platform/Panels/WindowSystem.h"

#include <vector>

namespace brindo {

// A window system for tests: compositing as the test says, focus a value the
// test sets, and a record of what panels asked for.
class FakeWindowSystem final : public WindowSystem {
public:
    bool isCompositing() override { return compositing; }
    SavedFocus currentFocus() override { return focus; }
    void restoreFocus(const SavedFocus& saved) override
    {
        restored.push_back(saved);
        focus = saved;
    }
    void showOnAllWorkspaces(QWidget& window) override { onAllWorkspaces.push_back(&window); }

    bool compositing = true;
    SavedFocus focus;
    std::vector<SavedFocus> restored;
    std::vector<QWidget*> onAllWorkspaces;
};

} // namespace brindo

#pragma once

#include "platform/Panels/WindowSystem.h"

#include <QImage>
#include <QRect>
#include <QRegion>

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
    bool giveFocus(QWidget& window) override
    {
        focused.push_back(&window);
        return false;
    }
    bool hasFocus(const QWidget& window) override { return focusedWindow == &window; }
    void showOnAllWorkspaces(QWidget& window) override { onAllWorkspaces.push_back(&window); }
    bool present(QWidget& window, const QRect& geometry, const QRegion& shape, const QImage& picture) override
    {
        if (!presents) {
            return false;
        }
        presented.push_back({&window, geometry, shape, picture});
        return true;
    }

    // One present() call as the panel made it.
    struct Presented {
        QWidget* window = nullptr;
        QRect geometry;
        QRegion shape;
        QImage picture;
    };

    bool compositing = true;
    SavedFocus focus;
    std::vector<SavedFocus> restored;
    std::vector<QWidget*> focused;
    // The window the server gives the keyboard focus, whatever the toolkit says.
    const QWidget* focusedWindow = nullptr;
    std::vector<QWidget*> onAllWorkspaces;
    // Whether present() succeeds; the panel moves the ordinary way after it anyway.
    bool presents = true;
    std::vector<Presented> presented;
};

} // namespace brindo

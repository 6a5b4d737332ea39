#pragma once

#include "platform/Panels/WindowSystem.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <utility>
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
    // The window the test says has it; without a word, the toolkit's active one.
    bool hasFocus(const QWidget& window) override
    {
        return focusedWindow != nullptr ? focusedWindow == &window : window.isActiveWindow();
    }
    void showOnAllWorkspaces(QWidget& window) override { onAllWorkspaces.push_back(&window); }
    std::vector<bool> present(const std::vector<Presentation>& windows) override
    {
        if (!presents) {
            return std::vector<bool>(windows.size(), false);
        }
        presented.insert(presented.end(), windows.begin(), windows.end());
        presentCalls.push_back(windows.size());
        return std::vector<bool>(windows.size(), true);
    }

    void fillWith(QWidget& window, const QColor& colour, std::function<void(const QRegion&)> exposed) override
    {
        filled.push_back({&window, colour, std::move(exposed)});
    }
    bool draw(QWidget& window, const std::vector<Part>& parts) override
    {
        for (const Part& part : parts) {
            drawn.push_back({&window, part.at, part.picture});
        }
        ++draws;
        return true;
    }
    void showDrawn(QWidget& window, const std::vector<Part>& parts, const std::function<void()>& show) override
    {
        show();
        ++shownDrawn;
        for (const Part& part : parts) {
            drawn.push_back({&window, part.at, part.picture});
        }
    }
    void flush() override { ++flushes; }

    // One window of a present() call as the panel made it.
    using Presented = Presentation;

    // One fillWith() call.
    struct Filled {
        QWidget* window = nullptr;
        QColor colour;
        // Tells the window's owner what the window system filled afresh.
        std::function<void(const QRegion&)> exposed;
    };
    // One part of a draw() call.
    struct Drawn {
        QWidget* window = nullptr;
        QPoint at;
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
    // How many windows each present() call that succeeded carried, in order.
    std::vector<size_t> presentCalls;
    std::vector<Filled> filled;
    int flushes = 0;
    std::vector<Drawn> drawn;
    // draw() calls, and shows that came with their parts drawn.
    int draws = 0;
    int shownDrawn = 0;
};

} // namespace brindo

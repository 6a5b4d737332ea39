/*
 * Picks the window system panels work through: the X11 one when Qt provides it, else a fallback
 * that reports compositing, keeps no focus and does nothing itself.
 */
#include "platform/Panels/WindowSystem.h"

#include "platform/Panels/X11WindowSystem.h"

namespace brindo {

namespace {

// Away from X11 (offscreen, Wayland) there is nothing to cut or hand back.
class PlainWindowSystem final : public WindowSystem {
public:
    // Reporting a compositor means panels here never cut themselves to shape.
    bool isCompositing() override { return true; }
    SavedFocus currentFocus() override { return {}; }
    void restoreFocus(const SavedFocus&) override {}
    bool giveFocus(QWidget&) override { return false; }
    bool hasFocus(const QWidget&) override { return false; }
    void showOnAllWorkspaces(QWidget&) override {}
    std::vector<bool> present(const std::vector<Presentation>& windows) override
    {
        // Every window answers false, so none counts as changed by this call.
        return std::vector<bool>(windows.size(), false);
    }
    void fillWith(QWidget&, const QColor&, std::function<void(const QRegion&)>) override {}
    bool draw(QWidget&, const std::vector<Part>&) override { return false; }
    // The window is still shown, only without its parts drawn in first.
    void showDrawn(QWidget&, const std::vector<Part>&, const std::function<void()>& show) override { show(); }
    void flush() override {}
};

} // namespace

std::shared_ptr<WindowSystem> WindowSystem::system()
{
    // Anything but an empty pointer means Qt runs on xcb.
    if (auto x11 = X11WindowSystem::fromQt()) {
        return x11;
    }
    return std::make_shared<PlainWindowSystem>();
}

} // namespace brindo

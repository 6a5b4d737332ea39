#include "platform/Panels/WindowSystem.h"

#include "platform/Panels/X11WindowSystem.h"

namespace brindo {

namespace {

// Away from X11 (offscreen, Wayland) there is nothing to cut or hand back.
class PlainWindowSystem final : public WindowSystem {
public:
    bool isCompositing() override { return true; }
    SavedFocus currentFocus() override { return {}; }
    void restoreFocus(const SavedFocus&) override {}
    bool giveFocus(QWidget&) override { return false; }
    void showOnAllWorkspaces(QWidget&) override {}
    bool present(QWidget&, const QRect&, const QRegion&, const QImage&) override { return false; }
    void fillWith(QWidget&, const QColor&) override {}
    bool draw(QWidget&, const std::vector<Part>&) override { return false; }
    void showDrawn(QWidget&, const std::vector<Part>&, const std::function<void()>& show) override { show(); }
};

} // namespace

std::shared_ptr<WindowSystem> WindowSystem::system()
{
    if (auto x11 = X11WindowSystem::fromQt()) {
        return x11;
    }
    return std::make_shared<PlainWindowSystem>();
}

} // namespace brindo

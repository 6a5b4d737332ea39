#pragma once

#include "platform/Panels/WindowSystem.h"

#include <QHash>
#include <QString>

#include <xcb/xcb.h>

namespace brindo {

// The window system over Qt's own xcb connection.
class X11WindowSystem final : public WindowSystem {
public:
    // `connection` and `root` are Qt's (QNativeInterface::QX11Application).
    X11WindowSystem(xcb_connection_t* connection, xcb_window_t root, int screenNumber);
    // Qt's connection when Qt runs on xcb, else none.
    static std::shared_ptr<X11WindowSystem> fromQt();

    bool isCompositing() override;
    SavedFocus currentFocus() override;
    void restoreFocus(const SavedFocus& focus) override;
    bool giveFocus(QWidget& window) override;
    bool hasFocus(const QWidget& window) override;
    void showOnAllWorkspaces(QWidget& window) override;
    std::vector<bool> present(const std::vector<Presentation>& windows) override;

private:
    xcb_atom_t atom(const QString& name);
    bool isViewable(xcb_window_t window);
    xcb_window_t activeClient();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int screenNumber_;
    QHash<QString, xcb_atom_t> atoms_;
};

} // namespace brindo

#pragma once

#include "platform/Panels/WindowSystem.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QString>

#include <xcb/xcb.h>

#include <functional>
#include <optional>

namespace brindo {

// The window system over Qt's own xcb connection.
class X11WindowSystem final : public WindowSystem, private QAbstractNativeEventFilter {
public:
    // `connection` and `root` are Qt's (QNativeInterface::QX11Application).
    X11WindowSystem(xcb_connection_t* connection, xcb_window_t root, int screenNumber);
    // Qt's connection when Qt runs on xcb, else none.
    static std::shared_ptr<X11WindowSystem> fromQt();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool isCompositing() override;
    SavedFocus currentFocus() override;
    void restoreFocus(const SavedFocus& focus) override;
    bool giveFocus(QWidget& window) override;
    bool hasFocus(const QWidget& window) override;
    void showOnAllWorkspaces(QWidget& window) override;
    std::vector<bool> present(const std::vector<Presentation>& windows) override;
    void fillWith(QWidget& window, const QColor& colour, std::function<void(const QRegion&)> exposed) override;
    bool draw(QWidget& window, const std::vector<Part>& parts) override;
    void showDrawn(QWidget& window, const std::vector<Part>& parts, const std::function<void()>& show) override;
    void flush() override;

private:
    // A window the server fills.
    struct Filled {
        QPointer<QWidget> window;
        std::function<void(const QRegion&)> exposed;
        // The request after the last mapping that came with its parts:
        // what the server exposed before it is drawn already.
        std::optional<quint32> drawnBefore;
        // Exposed since the last report, in device pixels.
        QRegion pending;
    };

    // Takes the exposures of filled windows (on Qt's thread, before Qt).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    xcb_atom_t atom(const QString& name);
    bool isViewable(xcb_window_t window);
    xcb_window_t activeClient();
    // The window's depth when it is one whose pixels a premultiplied 32-bit
    // picture lays out (24 or 32), else 0; asked of the server once a window.
    quint8 pictureDepth(xcb_window_t window);
    // Sends `parts` into `window` of `depth`, unflushed.
    void put(xcb_window_t window, quint8 depth, const std::vector<Part>& parts);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int screenNumber_;
    QHash<QString, xcb_atom_t> atoms_;
    QHash<xcb_window_t, quint8> depths_;
    QHash<xcb_window_t, Filled> filled_;
    bool filtering_ = false;
};

} // namespace brindo

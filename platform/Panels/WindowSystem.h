#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QPoint>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QColor;
class QWidget;

namespace brindo {

// The window that had keyboard focus before one of our panels took it.
struct SavedFocus {
    // The X window that held the input focus; 0 for none.
    quint32 window = 0;
    // The window manager's active client window then; 0 for none.
    quint32 activeClient = 0;

    bool isEmpty() const { return window == 0 && activeClient == 0; }
    bool operator==(const SavedFocus&) const = default;
};

// What panels need of the desktop's window system beyond Qt: whether it
// composites, whose window has focus, and how to keep a window on every
// workspace.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // True while a compositing manager runs (an owner of _NET_WM_CM_S0), so
    // translucent windows blend; without one, panels cut themselves to shape.
    virtual bool isCompositing() = 0;
    // The window that has keyboard focus now.
    virtual SavedFocus currentFocus() = 0;
    // Hands keyboard focus back to `focus` when that window still shows; with
    // nothing to hand back, drops the focus to the window under the pointer.
    virtual void restoreFocus(const SavedFocus& focus) = 0;
    // Gives the shown `window`, one the window manager leaves alone, the
    // keyboard focus now, and answers whether it has it. The toolkit asks
    // with the last server time it has seen, and the server ignores a request
    // older than the last change of focus (a restoreFocus made since, say).
    virtual bool giveFocus(QWidget& window) = 0;
    // Whether `window` has the keyboard focus now, as the server has it.
    virtual bool hasFocus(const QWidget& window) = 0;
    // Asks the window manager to show a managed window on every workspace.
    virtual void showOnAllWorkspaces(QWidget& window) = 0;
    // One window's new place for present().
    struct Presentation {
        QWidget* window = nullptr;
        // The toolkit's screen coordinates.
        QRect geometry;
        // The window's own coordinates; uncut when empty.
        QRegion shape;
        // Drawn for the geometry's size at the window's device pixel ratio.
        QImage picture;
    };
    // Puts each shown window at its geometry showing its picture, cut to its
    // shape, all as one change of the screen, also as a compositing manager
    // sees it: never an old picture at a new place, nor one picture under
    // another's cut, nor one of the windows changed and another not yet.
    // Answers for each, in order, whether it changed; one that could not has
    // not changed.
    virtual std::vector<bool> present(const std::vector<Presentation>& windows) = 0;
    // Has the window system itself fill `window` with `colour` wherever it
    // is mapped, resized or exposed, so that no picture of the window's size
    // is needed for what is all that colour. Translucent colours need a
    // window with an alpha channel. `exposed` hears of what it fills afresh
    // while the window shows (the window's own coordinates), for the owner
    // to draw there again; not of what a showDrawn() mapping filled, which
    // its parts cover already.
    virtual void fillWith(QWidget& window, const QColor& colour, std::function<void(const QRegion&)> exposed) = 0;
    // A picture (device pixels) and where its top-left corner goes in a
    // window (the window's own device pixels).
    struct Part {
        QPoint at;
        QImage picture;
    };
    // Draws `parts` into the shown `window`, in place of what was there, as
    // one change of the screen where the window system can. False when it
    // cannot.
    virtual bool draw(QWidget& window, const std::vector<Part>& parts) = 0;
    // Shows `window` through `show` (the toolkit's own showing) with `parts`
    // drawn into it, as one change of the screen: the window system fills a
    // window as it maps it, and no one sees it filled and not yet drawn.
    virtual void showDrawn(QWidget& window, const std::vector<Part>& parts, const std::function<void()>& show) = 0;
    // Sends what the toolkit has asked of the window system so far, now: for
    // a caller about to hold the main thread, whose loop would send it later.
    virtual void flush() = 0;

    // X11 when Qt runs on xcb; otherwise one that composites and keeps no focus.
    static std::shared_ptr<WindowSystem> system();
};

} // namespace brindo

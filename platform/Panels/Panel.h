#pragma once

#include "platform/Animation/Animated.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/PanelConfiguration.h"
#include "platform/Panels/WindowSystem.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brindo {

class Screens;

// A borderless top-level window that floats beside the character: frameless,
// always on top, translucent, shown without activating anything. Its frame is
// in y-up screen space; frame and alpha animate on the animation driver.
//
// Panels are built once and only ordered in and out. Content is one widget
// that always fills the panel (setContentView); without a compositor the
// window is cut to what that content paints.
class Panel : public QWidget {
    Q_OBJECT
public:
    // Below this alpha a panel without a compositor is taken off the screen:
    // the window system cannot blend it, so a fade becomes a cut at the middle.
    static constexpr double kUnblendedVisibleAlpha = 0.5;

    Panel(const PanelConfiguration& configuration, const Screens& screens,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~Panel() override;

    const PanelConfiguration& configuration() const { return configuration_; }

    // Takes `view` as the panel's only content, sized to fill the panel.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    // Shows the panel above every other panel of its level (and re-raises the
    // panels of higher levels above it), without taking focus.
    void orderFront();
    // Takes the panel off the screen; a key panel first hands focus back.
    void orderOut();
    bool isOrderedIn() const { return orderedIn_; }
    // Shows nothing from now on, at once, as if ordered out, though the
    // toolkit keeps the window shown: its keyboard focus and what an input
    // method holds for it stay as they are. Ordered in or out again, it is
    // itself again. It reaches the window system with what is drawn next, or
    // at drawPendingNow(), for a caller about to hold the main thread.
    void conceal();
    bool isConcealed() const { return concealed_; }

    // Where the window is now (mid-animation, where it has got to).
    Rect frame() const { return frame_.presented(); }
    // Where the window is heading.
    Rect targetFrame() const { return frame_.target(); }
    // Moves the window at once (stopping a running frame animation).
    void setFrame(const Rect& frame);

    // While one of these lives, frame changes are only recorded; the window
    // takes the last of them when the last hold ends, so a frame set and
    // taken back within the hold never reaches the screen.
    class FrameHold {
    public:
        explicit FrameHold(Panel& panel);
        ~FrameHold();
        FrameHold(const FrameHold&) = delete;
        FrameHold& operator=(const FrameHold&) = delete;

    private:
        QPointer<Panel> panel_;
    };
    // While one of these lives, a shown panel whose frame changes waits; when
    // the last one ends, the panels that waited go to the window system
    // together, as one change of the screen: windows that move as one (the
    // character's and what hangs from it) never show one at its new place
    // and another still at its old. A panel off the screen moves at once.
    class PresentTogether {
    public:
        PresentTogether();
        ~PresentTogether();
        PresentTogether(const PresentTogether&) = delete;
        PresentTogether& operator=(const PresentTogether&) = delete;
    };
    // Moves the window along `animation`; `completion` runs once, as for withAnimation.
    void animateFrame(const Rect& frame, const Animation& animation, std::function<void()> completion = {});

    double alpha() const { return alpha_.presented(); }
    double targetAlpha() const { return alpha_.target(); }
    void setAlpha(double alpha);
    void animateAlpha(double alpha, const Animation& animation, std::function<void()> completion = {});

    // Key focus: whether the panel takes typing. A panel that may become key
    // takes focus from whatever window has it and hands it back afterwards.
    bool allowsKey() const { return allowsKey_; }
    void setAllowsKey(bool allows);
    bool canBecomeKey() const;
    // Takes keyboard focus when the configuration allows it and the panel
    // shows; returns whether it asked for focus. Focus arrives asynchronously.
    bool makeKey();
    // Gives focus back to the window that had it before makeKey() or
    // rememberFocus(), when the panel has it.
    void resignKey();
    // The keyboard focus comes to the panel from elsewhere (another part of
    // the program gives it): it goes back, as after makeKey(), to the window
    // that has it now.
    void rememberFocus();
    bool isKey() const;
    // Whether the window system gives the panel the keyboard focus now. The
    // toolkit may say otherwise for a moment after the focus came back.
    bool hasSystemFocus() const { return windowSystem_->hasFocus(*this); }
    // Called every time the panel stops being key, by any cause.
    std::function<void()> onResignKey = [] {};

    // Whether the pointer is over the panel.
    bool isHovered() const { return hovered_; }
    // true when the pointer entered, false when it left.
    std::function<void(bool)> onHoverChange = [](bool) {};

    // Without a compositor the window is cut to what it paints; an outline
    // (panel coordinates) saves rendering the content to find it. An outline
    // that follows the panel's size is drawn for the size it is asked for:
    // the cut for a new frame goes out before the panel has that size.
    void setOutline(std::function<QPainterPath(const QSize&)> outline);
    // An outline that does not depend on the panel's size.
    void setOutline(std::function<QPainterPath()> outline);
    // The outline now gives another path: the cut follows with the next
    // picture (at once while the panel is off the screen).
    void outlineChanged() { refreshShapeMask(); }

    // The window system fills the panel with `colour`, and no picture of the
    // panel's size is ever made for it: of the content only `drawnArea`
    // (panel coordinates, asked afresh each time) is drawn, in small
    // pictures through the window system, when the panel comes on screen,
    // where the window system fills it afresh later (that part alone) and
    // where drawArea() asks. Everywhere
    // else the content must paint `colour` alone. For a large panel that is
    // nearly all one colour: a picture of a whole screen takes 8 MB and
    // more, and a fresh one costs the frame that first fills it.
    void fillWith(const QColor& colour, std::function<QRegion()> drawnArea);
    bool isFilled() const { return static_cast<bool>(drawnArea_); }
    // The content in `area` changed: drawn at once on a filled panel that
    // shows, else with the next picture.
    void drawArea(const QRegion& area);

    // Draws the panel as it stands now, cut to its shape, through the window
    // system before this call returns: the toolkit paints only from the main
    // loop, which a caller about to keep the main thread busy (a save waiting
    // on another program) holds up. A panel off the screen stays off.
    void drawNow();
    // Every shown panel's window shows what its content holds now, before
    // this returns: a paint the toolkit has scheduled is made now, and a
    // window mapped with no picture since (the toolkit paints one only once
    // the window system has said it shows, which only the main loop hears)
    // is drawn through the window system, and whatever else was asked of
    // the window system goes with it. For a caller about to hold the main
    // thread; a panel with nothing pending costs nothing.
    static void drawPendingNow();

    // Whether anything of the panel is to be seen once what moves now has
    // come to rest: ordered in, heading for some opacity, not cut to nothing
    // nor concealed.
    bool showsAnything() const;

    // Runs `action` once, on the main loop's turn after the window's first
    // frame reached the screen (the next turn when it is already there): work
    // that no first frame needs waits here instead of holding that frame up.
    void whenOnScreen(std::function<void()> action);

    // True while the window is cut to shape (no compositor).
    bool cutsToShape() const { return orderedIn_ && !compositing_; }
    // What the window is cut to now, in its own coordinates; empty when uncut.
    QRegion shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFrame();
    // The toolkit's geometry for the frame as it is now.
    QRect wantedGeometry() const;
    // Moves each panel to its frame as it is now: the shown ones with their
    // pictures and cuts, all in one piece where their window system can,
    // then every one the toolkit's way.
    static void moveToFrames(const std::vector<Panel*>& panels);
    // Gives the window and its content `geometry` the toolkit's way.
    void takeGeometry(const QRect& geometry);
    // Whether a change of the window's frame goes to the window system with
    // its picture (see moveToFrames).
    bool presentsFrames() const;
    void applyAlpha();
    void applyVisibility();
    void applyFocusPolicy();
    // Cuts the window to what the content shows now: at once while it is off
    // the screen, else together with the next picture.
    void refreshShapeMask();
    // The cut for what the content shows now; empty when the window is uncut.
    QRegion wantedShape();
    // The cut for a picture of the content drawn at `size`.
    QRegion shapeOf(const QSize& size, const QImage& picture) const;
    // The region inside the outline for `size`, made again only when the
    // outline changes.
    QRegion outlineRegion(const QSize& size) const;
    void applyShape(const QRegion& shape);
    // The content drawn at `size` (logical pixels), `ratio` device pixels to one.
    QImage renderContent(const QSize& size, qreal ratio = 1);
    void raiseHigherPanels();
    void setHovered(bool hovered);
    // The pointer left the window: the content hears it, whatever Qt's own
    // leave reached.
    void leaveContent();
    void runOnScreenActionsSoon();
    // A filled panel's content in `area`, in pictures for the window system.
    std::vector<WindowSystem::Part> filledParts(const QRegion& area);
    // A filled panel's content in `area`, drawn through the window system.
    void drawFilled(const QRegion& area);

    PanelConfiguration configuration_;
    const Screens& screens_;
    std::shared_ptr<WindowSystem> windowSystem_;
    QPointer<QWidget> content_;
    Animated<Rect> frame_;
    Animated<double> alpha_{1.0};
    std::function<QPainterPath(const QSize&)> outline_;
    mutable std::pair<QPainterPath, QRegion> outlineRegion_;
    std::vector<std::function<void()>> onScreenActions_;
    std::function<QRegion()> drawnArea_;
    QRegion shape_;
    int frameHolds_ = 0;
    SavedFocus savedFocus_;
    // Counts makeKey() calls, so that only the latest, still shown, is repeated.
    quint64 keyRequests_ = 0;
    bool orderedIn_ = false;
    bool concealed_ = false;
    bool compositing_ = true;
    bool allowsKey_ = false;
    bool wasKey_ = false;
    bool hovered_ = false;
    // Mapped, and no picture has reached the window since.
    bool awaitsPicture_ = false;
    // When the panel was last ordered front: the order within a level.
    quint64 frontSerial_ = 0;
};

} // namespace brindo

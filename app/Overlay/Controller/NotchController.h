#pragma once

#include "app/Character/FaceState.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/GhostContent.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Model/OverlayPlacement.h"
#include "app/Drawing/Palette.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Overlay/Panels/KeyHandoffPanel.h"
#include "core/GhostPlacement.h"
#include "core/GhostSpot.h"
#include "platform/Animation/Animation.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Observation/Observation.h"
#include "platform/Panels/WindowSystem.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screen.h"

#include <QEvent>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

class Clock;
class DragSpotsOverlay;
class HoverHostingView;
class NotchPanel;
class NotchRootView;
class Pointer;
class Screens;
class TaskStore;
class TextMeasurer;
struct DayState;

// Puts the character on the screen. It owns the overlay panel with its root
// view, the overlay model the views read, the drop targets and the key
// hand-off; it follows the task store and the screens, lays the overlay out
// in one pass (relayout), opens the list while the pointer rests on the
// character and folds it when the pointer leaves, lets a title or the add
// row take the keyboard while they edit, lets the user drag the character
// to a snap spot or a free place, animates its moves between places, and
// plays the small celebrations.
//
// The application builds one right after the task store and keeps it for the
// whole run; it writes the plain fields and calls the setters below, and hears
// back through the onX callbacks. Main thread only.
class NotchController final : public QObject {
    Q_OBJECT

public:
    // What the controller needs of the world, so tests can bring fakes and virtual time.
    struct Services {
        Screens& screens;
        Pointer& pointer;
        Clock& clock;
        MainQueue& queue;
        const TextMeasurer& measurer;
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system();
    };

    // The face wing of the compact row.
    static constexpr double kTrailingWingWidth = 32;
    static constexpr double kDefaultInputFieldHeight = 36;
    // The glide of an animated layout.
    static constexpr double kLayoutGlideDuration = 0.22;
    // Hover: rest this long inside before the list opens, outside before it folds.
    static constexpr double kExpandDelay = 0.12;
    static constexpr double kCollapseDelay = 0.2;
    static constexpr double kCollapseDuration = 0.25;
    static Animation expandSpring() { return Animation::spring(0.32, 0.85); }
    static Animation collapseSpring() { return Animation::spring(kCollapseDuration, 1.0); }
    // The list's rows move on this spring when the day changes while it is open,
    // and the leftovers fold on it.
    static Animation listSpring() { return Animation::spring(0.25, 0.85); }
    static constexpr double kColorwayFadeDuration = 0.25;

    // Moves between places. Between two places away from the notch the
    // window flies and overshoots a little; into the notch the pill shrinks
    // into the bead and the notch shape grows out of the box; out of it the
    // shape contracts into the box and a bead-sized pill unfolds to its place.
    static constexpr double kFlightDuration = 0.32;
    static constexpr CubicBezier kFlightCurve{0.2, 1.25, 0.4, 1.0};
    static constexpr double kSiphonFadeOut = 0.12;
    static constexpr double kSiphonShrink = 0.3;
    static constexpr double kSiphonFadeInDelay = 0.08;
    static constexpr double kEmergeFadeOut = 0.1;
    static constexpr double kEmergeContract = 0.14;
    static constexpr double kUnfoldDuration = 0.34;
    static constexpr CubicBezier kUnfoldCurve{0.2, 1.15, 0.4, 1.0};
    static constexpr double kMoveFadeIn = 0.2;

    // Celebrations. A finished task keeps its struck title this long, and the
    // face stays happy until the end.
    static constexpr double kHopEnd = 0.15;
    static constexpr double kReleaseHeldContent = 1.0;
    static constexpr double kCelebrationEnd = 1.6;
    static Animation hopUpSpring() { return Animation::spring(0.3, 0.6); }
    static Animation hopDownSpring() { return Animation::spring(0.25, 1.0); }
    // The check-in hop: up, down, up, down.
    static constexpr double kSecondHop = 0.35;
    static constexpr double kSecondHopEnd = 0.5;
    // Rows restored by an undo stay lit this long, then fade.
    static constexpr double kFlashSeconds = 1.2;
    static constexpr double kFlashFade = 0.4;

    // Builds the model, the panel with its root view, the drop targets and the
    // key hand-off; lays out once and shows the character at once; follows
    // the store and the screens from here on. Nothing is called back yet.
    NotchController(TaskStore& store, Services services, QObject* parent = nullptr);
    ~NotchController() override;
    NotchController(const NotchController&) = delete;
    NotchController& operator=(const NotchController&) = delete;

    // What the compact character shows for a day: the current task's title,
    // all done, or empty (never the greeting).
    static GhostContent content(const DayState& day);
    // The face for what the compact row shows.
    static FaceState face(const GhostContent& content);

    // MARK: Layout

    // The single layout pass. Immediate: the frames, the model and the panel
    // jump to the new layout, then onVisibleFrameChange and the completion
    // run, before it returns. Animated (asked for, collapsed, a layout has
    // happened, the compact frame or the input area changed, motion not
    // reduced): the panel grows to cover old and new at once, the model's
    // rectangles glide there over 0.22 s from the next turn, and a second,
    // immediate pass then settles the panel and calls back. While a move
    // animates, or with no screen at all, only the completion runs.
    void relayout(bool animating = false, std::function<void()> completion = {});

    // For a caller about to hold the main thread (a save that may wait on
    // another program), during which nothing moves and nothing is painted:
    // a layout on its way jumps to where its last pass would put it, without
    // calling back (that pass still comes, and calls back, once the main
    // thread is free). `inputShows` tells whether the add field, while it is
    // open, shows in its area: one that does not (its title ended before it
    // could show) hides no words of the row meanwhile, so the character does
    // not stand there empty.
    void settle(bool inputShows);

    // Carries the character to its effective placement (not during a drag)
    // and records whether it now shows in the notch: into the notch, out of
    // it, or a flight between two other places; a jump when motion is
    // reduced. A move never calls off one still running: the last one's
    // final layout pass settles the window.
    void moveToSpot();
    // The window flies from `from` to the frame a layout pass gives now.
    void fly(const Rect& from);

    // The drop targets a drag on `screen` offers: where the character with
    // what it shows now would sit at each available spot.
    std::vector<GhostPlacement::SpotFrame> spotFrames(const Screen& screen) const;

    // MARK: Celebrations

    // Two small hops of the face, when a check-in line shows; none when
    // motion is reduced.
    void playCheckInHop();
    // The rows of these tasks light up for 1.2 s (after an undo).
    void flash(const QSet<qint64>& ids);

    // MARK: Hover and expansion

    // Re-reads where the pointer is and schedules the next expand or fold.
    void hoverChanged();
    // Folds the list (without animation: at once); nothing unless expanded.
    void collapse(bool animated);
    // Drops the editing target and hands the keyboard back.
    void endEditing();

    // MARK: What the application writes

    // The application's panel actions; the controller's own setEditing,
    // setReordering, setLeftoversOpen and setAddWarning replace those four in
    // the copy the model gets.
    const PanelActions& actions() const { return actions_; }
    void setActions(const PanelActions& actions);

    Colorway colorway() const { return colorway_; }
    // A different scheme lays out again inside a 0.25 s cross-fade.
    void setColorway(Colorway colorway);

    bool isNotchTaken() const { return isNotchTaken_; }
    // A change moves the character to its new effective placement.
    void setNotchTaken(bool taken);

    bool isFullScreenAppInFront() const { return isFullScreenAppInFront_; }
    // A change while the character is away from the notch flies it to its
    // new place (the bottom row may reach the screen's edge now); while the
    // list is open, a drag runs or a move runs, it lays out at once instead.
    void setFullScreenAppInFront(bool inFront);

    bool isMessageAttached() const { return isMessageAttached_; }
    // A change lays out again at once, animated unless a drag runs or starts.
    void setMessageAttached(bool attached);

    std::optional<QString> leftoversHiddenOn() const { return model_->leftoversHiddenOn.peek(); }
    // Passed to the model: the leftovers stay folded on that day.
    void setLeftoversHiddenOn(const std::optional<QString>& day);

    // Plain values: they take effect at the next layout pass or hover decision,
    // which the application asks for right after writing them.
    GhostPlacement chosen;
    bool shownInNotch = true;
    bool isInputOpen = false;
    double inputFieldHeight = kDefaultInputFieldHeight;
    double messageWidth = 0;
    bool mouseInToast = false;

    // MARK: What the application reads

    Rect compactFrame() const { return compactFrame_; }
    Rect expandedFrame() const { return expandedFrame_; }
    std::optional<Rect> inputFrame() const { return inputFrame_; }
    bool windowIsExpanded() const { return windowIsExpanded_; }
    // Where the message pill and the undo toast centre in the middle column.
    double notchCenterX() const { return notchCenterX_; }
    std::optional<Point> dragOrigin() const { return dragOrigin_; }
    std::optional<Point> dragOffset() const { return dragOffset_; }
    bool isStartingDrag() const { return isStartingDrag_; }
    bool isMoving() const { return isMoving_; }
    // The drop targets of the running (or last) drag, in screen space.
    const std::vector<GhostPlacement::SpotFrame>& dragSpots() const { return dragSpots_; }
    // The side of the effective placement.
    GhostSpotColumn column() const;
    // The scheme's colours, in their notch form while the character shows in
    // the notch and is not being dragged.
    Palette palette() const;
    // The placement the frame rules read: chosen, what covers the notch, the
    // full-screen state and the drag.
    OverlayPlacement placement() const;

    NotchPanel& panel() const { return *panel_; }
    NotchModel& model() const { return *model_; }
    HoverHostingView& hostingView() const { return *hostingView_; }
    NotchRootView& rootView() const { return *rootView_; }
    DragSpotsOverlay& overlay() const { return *overlay_; }

    // MARK: Callbacks, each called on the main thread inside the operation

    // The panel's frame, at the end of every layout pass that settles it.
    std::function<void(const Rect& frame)> onVisibleFrameChange = [](const Rect&) {};
    // Just before the list opens.
    std::function<void()> onWillExpand = [] {};
    // Just before an animated fold: the compact frame and the fold's duration.
    std::function<void(const Rect& compact, double duration)> onWillCollapse = [](const Rect&, double) {};
    // While a drag of the character starts.
    std::function<void()> onDragBegan = [] {};
    // After a drop that changed the chosen placement, before the character
    // moves: answers whether the placement was kept. One that was not is
    // given up, and the character goes back to where it was.
    std::function<bool(const GhostPlacement&)> onPlacementChosen = [](const GhostPlacement&) { return true; };
    // After every drop, with the placement the character now goes to.
    std::function<void(const GhostPlacement&)> onDropped = [](const GhostPlacement&) {};

    // MARK: Scheduling

    // Runs `body` on the main queue `seconds` from now; it cannot be called off.
    void after(double seconds, std::function<void()> body);
    // Runs `body` on the main queue behind the work already queued there.
    void afterLayout(std::function<void()> body);

private:
    // Tests reach the drag and move state that the drag and the moves write.
    friend class NotchControllerTestAccess;

    void observeStore();
    // The displays changed: the character lays out on its screen as it is
    // now, and a drag offers that screen's spots.
    void screensChanged();

    // Moves the window at once, with the root view showing the model as it
    // is now: the view takes model writes only at the end of the turn, and a
    // window that moved without it would be drawn and cut to last turn's
    // shape (a press there falls through to the window below).
    void placePanel(const Rect& frame);

    // The drag of the character: the root view's move gesture starts it, a
    // local monitor follows the pointer and ends it at the release.
    void dragBegan();
    void dragChanged();
    void dragEnded();
    bool dragMonitorEvent(QEvent& event);
    void highlightSnapTarget();

    // The two moves at the notch and their shared first step.
    void siphonIntoNotch();
    void emergeFromNotch();
    void beginMove(const Rect& cover, const Rect& shape, bool isPill);

    // Starts the celebration when the task that was current at the last
    // layout pass is done now; records the current task for the next pass.
    void noticeCompletion();
    void playDoneAnimation();

    // Hover, expansion and editing.
    void hoverChangedInside(bool inside);
    void expand();
    void finishCollapse();
    void setEditing(const std::optional<EditTarget>& target);
    void resignedKey();
    void setReordering(bool reordering);
    void setLeftoversOpen(bool open, const std::function<void(const QString&)>& hideLeftovers);
    void setAddWarning(const std::optional<QString>& warning);
    bool pointerIsOutsidePanel() const;

    // The weak handle closures hold: they do nothing once the controller is gone.
    std::weak_ptr<bool> weakSelf() const { return alive_; }

    // The list is measured by the same pure function its view lays out with
    // (services_.measurer): no hidden widget is kept for measuring.
    TaskStore& store_;
    Services services_;
    std::unique_ptr<NotchModel> model_;
    std::unique_ptr<NotchPanel> panel_;
    HoverHostingView* hostingView_ = nullptr;
    NotchRootView* rootView_ = nullptr;
    // Frames of the last pass, hover and the celebration's bookkeeping.
    Rect compactFrame_;
    Rect expandedFrame_;
    bool windowIsExpanded_ = false;
    WorkItemHandle pendingHover_;
    bool mouseInPanel_ = false;
    bool isReordering_ = false;
    std::optional<qint64> lastCurrentID_;
    std::optional<GhostContent> heldContent_;
    bool isCelebrating_ = false;
    KeyHandoffPanel keyHandoff_;
    double notchCenterX_ = 0;
    // What the application set (the plain values are public above).
    PanelActions actions_;
    std::optional<Rect> inputFrame_;
    bool isMessageAttached_ = false;
    Colorway colorway_ = Colorway::black;
    bool isNotchTaken_ = false;
    bool isFullScreenAppInFront_ = false;
    // The drop targets, the drag and the moves.
    std::unique_ptr<DragSpotsOverlay> overlay_;
    std::optional<Point> dragOrigin_;
    std::optional<Point> dragOffset_;
    bool isStartingDrag_ = false;
    std::vector<GhostPlacement::SpotFrame> dragSpots_;
    Subscription dragMonitor_;
    bool suppressExpandUntilExit_ = false;
    bool isMoving_ = false;
    // Cleared by an animated pass, set by the pass that settles the window.
    bool layoutSettled_ = true;
    // Within settle(): its pass calls nothing back, and an open add field
    // that does not show hides no words.
    bool settling_ = false;
    bool inputUnseen_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

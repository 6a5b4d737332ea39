#pragma once

#include "app/Overlay/Views/CoalescedTracking.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Animation/Animated.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Text/CachedTextMeasurer.h"

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QWindow;

namespace brindo {

// The overlay panel's root view: from the model alone it draws, in the panel's
// own space, the background shape, the expanded list while the overlay is
// expanded, and the character's row. A drag starting anywhere on it moves
// the character, except on a task row (which reorders itself) or in a text
// field (which selects). It starts no animation of its own: what it draws
// moves when the controller writes the model inside an animation.
//
// Model writes are taken up once per main-queue turn (or at the edge of the
// animation they were written in), so a layout pass that rewrites many
// fields costs one update; applyPendingChanges() takes them up at once.
class NotchRootView : public QWidget {
    Q_OBJECT

public:
    // The radius of the open side by form, before the cut to half the shorter side.
    static constexpr double kExpandedRadius = 18;
    static constexpr double kInputRadius = 10;
    static constexpr double kPillRadius = 16;
    static constexpr double kNotchRadius = 10;
    // The pill's side that meets the screen edge or the notch; square otherwise.
    static constexpr double kAttachedPillRadius = 16;
    // A press must travel this far (in global coordinates) to move the character.
    static constexpr double kMoveMinimumDistance = 4;
    // While the current task has a length, the row follows its timer this often.
    static constexpr double kTimelinePeriod = 5;
    static constexpr double kTimelineTolerance = 0.5;
    // Expanded, the title moves from its place in the row (10 in from the
    // row's left edge) to 16 in from the list's, and the face likewise right.
    static constexpr double kRowEdgeInset = 10;
    static constexpr double kListEdgeInset = 16;
    // An overtime face hops its brows for this long after the timer ran out.
    static constexpr double kOvertimeHopSeconds = 300;

    // The background: one rectangle, both top corners alike and both bottom
    // corners alike.
    struct Background {
        PanelRect rect;
        double topRadius = 0;
        double bottomRadius = 0;
        bool operator==(const Background&) const = default;
    };

    NotchRootView(NotchModel& model, ViewContext context, QWidget* parent = nullptr);
    ~NotchRootView() override;

    // The shape behind everything: the expanded list while expanded; else the
    // compact row joined with the add field while that is open; else the row.
    // The open side (towards which the list and the add field open) takes the
    // form's radius, the attached side is square except for a pill.
    static Background background(const NotchModel& model);
    // The row's top: the top of the expanded list while it opens upwards,
    // else the top of the compact row.
    static double rowY(const NotchModel& model);
    // The list lies directly below the row, as wide as the expanded shape and
    // as high as what the row leaves of it.
    static PanelRect listFrame(const NotchModel& model);
    // The character's row, from the model, the current task when it has a
    // length (`timed`) and the moment the row is drawn (`at`): the timer ring
    // (the model's override first), the overtime face once a focused task's
    // time is spent, the greeting for an empty day while expanded, the shifts
    // that carry the title and the face to the list's edges, and the time left.
    static GhostView::Fields ghost(
        const NotchModel& model, const std::optional<TaskItem>& timed, const std::optional<QDateTime>& at);
    // The expanded list, from the model.
    static ExpandedPanelView::Fields listFields(const NotchModel& model);

    // Takes up the model's changes that are waiting for the end of the turn.
    void applyPendingChanges();
    // The shapes and frames a layout moves (the background, the row and
    // where the list lies) end their motion at once, at their targets.
    void finishLayoutMotion();

    // The add shortcut's display text for the add row of every list shown
    // from now on (and the one shown now).
    void setAddShortcutText(std::function<std::optional<QString>()> text);

    // The background as drawn now (it may be on its way to the model's).
    Background presentedBackground() const;
    // The palette everything is drawn with now: a change of colours fades
    // the background and everything on it together.
    Palette presentedPalette() const;
    // A move of the character is under way.
    bool isDragging() const { return isDragging_; }
    // The row is refreshed periodically (only while the current task has a length).
    bool isTimelineRunning() const { return static_cast<bool>(timeline_); }
    GhostView* ghostView() const { return ghost_; }
    // The expanded list while it is shown (or fading in); none otherwise.
    ExpandedPanelView* listView() const { return list_.view; }
    // A list on its way out: it fades while the overlay collapses.
    ExpandedPanelView* leavingListView() const { return leavingList_.view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Presses on any view inside (the list's background, the add row, the
    // swatches, the leftovers) may still become a move of the character; a
    // press that does is no click there.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    // One shown list with its fade.
    struct ListLayer {
        QPointer<ExpandedPanelView> view;
        QGraphicsOpacityEffect* effect = nullptr;
        std::shared_ptr<Animated<double>> opacity;
    };

    // Reads the model and hands every layer its values; `following_` runs it
    // again once after changes of anything it read.
    void applyModel();
    void backgroundChanged();
    // The row draws its background only inside the presented background.
    void limitGhostToBackground();
    // Publishes the presented palette to everything inside.
    void presentPalette();
    // Starts or stops the periodic refresh of the row.
    void updateTimeline(bool timed);
    void refreshRow();
    // Places the children at the presented frames.
    void layoutChildren();
    // Shows a new list (its own view state starting afresh) or lets the shown one go.
    void showList(bool shown);
    void presentListOpacities();
    // Watches `object` and everything under it for presses.
    void watchSubtree(QObject* object);
    // Whether a press on `receiver` belongs to a drag of its own.
    bool hasOwnDrag(const QWidget* receiver) const;
    // The move gesture: a press, its moves and its release, in global coordinates.
    void pressBegan(QPointF global);
    void pressMoved(QPointF global);
    // Returns whether the press had become a move.
    bool pressEnded();
    // Follows the held press through the window it came to, where every
    // move and the release pass whichever view (if any) Qt hands them to.
    void followWindow();
    void windowMouseEvent(const QMouseEvent& event);

    NotchModel& model_;
    // Every view inside measures through it: a title is measured once, not
    // at each size asked, placement and paint.
    std::unique_ptr<CachedTextMeasurer> measurer_;
    ViewContext context_;
    Animated<PanelRect> backgroundRect_;
    Animated<double> topRadius_;
    Animated<double> bottomRadius_;
    // A change of palette runs from the one shown to the new one.
    Palette fromPalette_ = Palette::black();
    Palette toPalette_ = Palette::black();
    Animated<double> paletteProgress_{1.0};
    // Where the row is drawn: the compact rectangle moved to the row's top,
    // and how far its title and face may reach (the expanded rectangle).
    Animated<PanelRect> rowFrame_;
    Animated<PanelRect> reach_;
    Animated<double> ghostOpacity_{1.0};
    Animated<PanelRect> listFrame_;
    ListLayer list_;
    ListLayer leavingList_;
    GhostView* ghost_;
    QGraphicsOpacityEffect* ghostEffect_;
    std::unique_ptr<RepeatingTimer> timeline_;
    std::optional<QPointF> pressGlobal_;
    bool isDragging_ = false;
    // The press that ended last had moved the character: the view that held
    // it takes its release, if that still reaches it, as no click.
    bool lettingGo_ = false;
    QPointer<QWindow> followedWindow_;
    // None: the list's own default.
    std::function<std::optional<QString>()> addShortcutText_;
    // Last: they apply the model as soon as they are made.
    std::unique_ptr<CoalescedTracking> following_;
    std::unique_ptr<CoalescedTracking> followingList_;
};

} // namespace brindo

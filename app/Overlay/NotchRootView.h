#pragma once

#include "app/Overlay/NotchModel.h"
#include "app/Overlay/ViewContext.h"
#include "platform/Animation/Animated.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Scheduling/MainQueue.h"

#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

namespace brindo {

// The overlay panel's root view: from the model alone it draws, in the panel's
// own space, the background shape, the expanded list while the overlay is
// expanded, and the character's row. A drag on it that no view inside handles
// itself moves the character. It starts no animation of its own: what it
// draws moves when the controller writes the model inside an animation.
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
    // A rectangle whose top corners and bottom corners have their own radius.
    static QPainterPath backgroundPath(const QRectF& rect, double topRadius, double bottomRadius);

    // The background as drawn now (it may be on its way to the model's).
    Background presentedBackground() const;
    // A move of the character is under way.
    bool isDragging() const { return isDragging_; }
    // The row is refreshed periodically (only while the current task has a length).
    bool isTimelineRunning() const { return static_cast<bool>(timeline_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Reads the model inside change tracking and hands every layer its values;
    // the first change of anything it read runs it again, synchronously, so a
    // write inside the controller's animation moves what is drawn.
    void followModel();
    void applyModel();
    // Starts or stops the periodic refresh of the row.
    void updateTimeline(bool timed);
    void refreshRow();

    NotchModel& model_;
    ViewContext context_;
    Animated<PanelRect> backgroundRect_;
    Animated<double> topRadius_;
    Animated<double> bottomRadius_;
    Animated<QColor> fill_;
    std::unique_ptr<RepeatingTimer> timeline_;
    std::optional<QPointF> pressGlobal_;
    bool isDragging_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

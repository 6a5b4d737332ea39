#pragma once

#include "app/Overlay/NotchModel.h"
#include "platform/Geometry/Geometry.h"

#include <QWidget>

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

    // The background: one rectangle, both top corners alike and both bottom
    // corners alike.
    struct Background {
        PanelRect rect;
        double topRadius = 0;
        double bottomRadius = 0;
        bool operator==(const Background&) const = default;
    };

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
};

} // namespace brindo

#pragma once

#include "app/Character/FaceState.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/EditTarget.h"
#include "app/Overlay/Model/GhostContent.h"
#include "app/Overlay/Model/NotchGeometry.h"
#include "app/Drawing/Palette.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Overlay/Model/TimerRingState.h"
#include "core/Model/DayState.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Observation/Observation.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace brindo {

// Everything the overlay's views draw, written by the overlay controller (or a
// tour demonstration) and read by the root view. The views never see the task
// store: today's list reaches them only as the copy in `state`, and every
// request leaves through `actions`.
//
// Each observed field stores a new value and tells its own observers only when
// the value differs, so a layout pass that rewrites every field refreshes only
// what really changed. Rectangles are in the overlay panel's own space.
class NotchModel {
public:
    NotchModel();
    NotchModel(const NotchModel&) = delete;
    NotchModel& operator=(const NotchModel&) = delete;

    // The notch and wing widths and the height the compact row is laid out around.
    Observed<NotchGeometry> geometry;
    // What the compact row says.
    Observed<GhostContent> content{GhostContent::empty()};
    // Today's list as the store holds it, its titles as shown
    // (TitleParser::shownTitle).
    Observed<DayState> state;
    // The compact row shows no title.
    Observed<bool> hidesText{false};
    // The compact shape's corners on its open edge are square.
    Observed<bool> flatBottom{false};
    Observed<bool> isExpanded{false};
    // The free-standing pill instead of the shape hugging the notch.
    Observed<bool> isPill{false};
    // The row is not drawn while a move into or out of the notch draws its own shapes.
    Observed<bool> ghostHidden{false};
    // The list and the add field lie above the compact row.
    Observed<bool> opensUp{false};
    Observed<Palette> palette{Palette::black()};
    // The scheme the user chose; the swatch row marks it.
    Observed<Colorway> colorway{Colorway::black};
    Observed<FaceState> faceState{FaceState::sleepy};
    // A ring shown instead of the current task's timer (tour demonstrations only).
    Observed<std::optional<TimerRingState>> ringOverride;
    // The compact row's title is struck through.
    Observed<bool> isStruck{false};
    // The face is raised for one hop.
    Observed<bool> faceHop{false};
    Observed<std::optional<EditTarget>> editing;
    // Rows drawn highlighted for a moment.
    Observed<QSet<qint64>> flashingIDs;
    // The warning line under the add row.
    Observed<std::optional<QString>> addWarning;
    Observed<bool> leftoversOpen{false};
    // The day on which the user folded the leftovers away.
    Observed<std::optional<QString>> leftoversHiddenOn;

    // Plain values: writing them refreshes nothing; views pick them up the
    // next time they are rebuilt for another reason.
    PanelActions actions;
    // The root view's move gesture began and ended.
    std::function<void()> onDragBegan = [] {};
    std::function<void()> onDragEnded = [] {};

    // The compact row, the add field while it is open, and the expanded list.
    Observed<PanelRect> compactRect;
    Observed<std::optional<PanelRect>> inputRect;
    Observed<PanelRect> expandedRect;

    // The leftovers count as hidden only on the day they were folded away, so
    // they come back by themselves once `state` moves to a new day. Reading it
    // registers the reader on both fields.
    bool leftoversHidden() const;
};

} // namespace brindo

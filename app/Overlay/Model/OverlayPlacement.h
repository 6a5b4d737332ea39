#pragma once

#include "core/GhostPlacement.h"
#include "core/GhostSpot.h"
#include "platform/Geometry/Geometry.h"

#include <optional>

namespace brindo {

// Where the overlay controller is putting the character: the placement the
// user chose and what overrides it for now. The frame rules read only this.
struct OverlayPlacement {
    // The placement the user chose.
    GhostPlacement chosen;
    // Another application's window covers the notch.
    bool isNotchTaken = false;
    // A full-screen application is in front: spots may reach the bottom edge.
    bool isFullScreenAppInFront = false;
    // The compact frame's origin while the character is dragged.
    std::optional<Point> dragOrigin;

    // The chosen placement, except the top-right spot while the chosen notch
    // is covered.
    GhostPlacement effective() const;
    bool isDragging() const { return dragOrigin.has_value(); }
    // The side the panels beside the character align to.
    GhostSpotColumn column() const { return effective().column(); }
    // The list and the add field open upwards; never during a drag.
    bool opensUp() const { return !isDragging() && effective().opensUp(); }

    bool operator==(const OverlayPlacement&) const = default;
};

} // namespace brindo

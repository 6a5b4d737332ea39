#pragma once

#include "platform/Geometry/Geometry.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace brindo {

// The eight places the character snaps to. The order is the order used
// wherever spots are listed (drop targets, settings).
enum class GhostSpot {
    notch,
    topLeft,
    topRight,
    leftMiddle,
    rightMiddle,
    bottomLeft,
    bottomMiddle,
    bottomRight,
};

// The side of the screen a place belongs to; panels shown beside the character
// align to it.
enum class GhostSpotColumn {
    left,
    middle,
    right,
};

inline constexpr std::array<GhostSpot, 8> allGhostSpots{
    GhostSpot::notch,
    GhostSpot::topLeft,
    GhostSpot::topRight,
    GhostSpot::leftMiddle,
    GhostSpot::rightMiddle,
    GhostSpot::bottomLeft,
    GhostSpot::bottomMiddle,
    GhostSpot::bottomRight,
};

// The raw value, equal to the case name ("notch", "topLeft", ...).
QString toString(GhostSpot spot);
// Exact, case-sensitive match of a raw value; anything else is no spot.
std::optional<GhostSpot> ghostSpotFromString(const QString& text);

// The spots that can be offered as drop targets, in order; the notch drops out
// while another window covers it.
std::vector<GhostSpot> availableGhostSpots(bool notchTaken);

GhostSpotColumn column(GhostSpot spot);
bool isBottomRow(GhostSpot spot);

// The pill's frame at this spot inside `area`, keeping `margin` from the
// area's edges (the middle column and middle row sit centred, without margin).
// Nothing is clamped: a pill larger than the area reaches past it.
Rect pillFrame(GhostSpot spot, Size size, const Rect& area, double margin);

} // namespace brindo

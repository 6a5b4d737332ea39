#pragma once

#include "core/GhostSpot.h"
#include "platform/Geometry/Geometry.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace brindo {

// Where the character sits: at a snap spot, or at a free point given as
// fractions (0 to 1) of the usable area, x from its left edge, y from its
// bottom edge. The default is the notch spot.
class GhostPlacement {
public:
    struct Free {
        double x = 0;
        double y = 0;
        bool operator==(const Free&) const = default;
    };

    // A drop target: a spot with its frame on screen.
    using SpotFrame = std::pair<GhostSpot, Rect>;

    // The farthest a dragged pill's centre may be from a spot's centre and
    // still snap to it, in points.
    static constexpr double snapDistance = 160;

    GhostPlacement() = default;
    static GhostPlacement spot(GhostSpot spot);
    static GhostPlacement free(double x, double y);

    // The spot, or nothing for a free placement.
    std::optional<GhostSpot> asSpot() const;
    // The fractions, or nothing for a spot placement.
    std::optional<Free> asFree() const;

    bool isNotch() const;
    GhostSpotColumn column() const;
    // Whether the panels attached to the character open upwards from it.
    bool opensUp() const;
    // The pill's frame; a free pill is centred on its point and then kept
    // inside the area inset by `margin`.
    Rect pillFrame(Size size, const Rect& area, double margin) const;

    // The nearest spot within snapDistance of `center`; on a tie the one
    // listed first.
    static std::optional<GhostSpot> snapTarget(Point center, const std::vector<SpotFrame>& spots);
    // The placement a drop at `center` produces: the snap target, or the
    // point as fractions of `area`, clamped to 0...1.
    static GhostPlacement drop(Point center, const std::vector<SpotFrame>& spots, const Rect& area);

    // The text stored under "ghost.spot": the spot's name or "free:x,y" with
    // four decimals each, whatever the locale.
    QString saved() const;
    // Reads a stored text back; nothing for text that names no placement.
    static std::optional<GhostPlacement> fromSaved(const QString& saved);

    bool operator==(const GhostPlacement&) const = default;

private:
    std::variant<GhostSpot, Free> m_value = GhostSpot::notch;
};

} // namespace brindo

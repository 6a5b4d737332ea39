#include "core/TourLine.h"

#include <array>
#include <cmath>
#include <numbers>

namespace brindo {

namespace {

// Eight sectors of 45 degrees, the first centred on "right".
constexpr double sectorDegrees = 45;
constexpr double halfSectorDegrees = 22.5;

const std::array<QString, 8> arrows{
    QStringLiteral("\u2192"), // →
    QStringLiteral("\u2197"), // ↗
    QStringLiteral("\u2191"), // ↑
    QStringLiteral("\u2196"), // ↖
    QStringLiteral("\u2190"), // ←
    QStringLiteral("\u2199"), // ↙
    QStringLiteral("\u2193"), // ↓
    QStringLiteral("\u2198"), // ↘
};

} // namespace

QString TourLine::arrow(Point from, Point to)
{
    const double degrees = std::atan2(to.y - from.y, to.x - from.x) * 180 / std::numbers::pi;
    const double turned = std::fmod(degrees + 360 + halfSectorDegrees, 360);
    const auto sector = static_cast<std::size_t>(turned / sectorDegrees);
    // Points are finite in use; anything odd falls back to the first arrow.
    return sector < arrows.size() ? arrows[sector] : arrows[0];
}

QString TourLine::textAimedFrom(Point from, Point at) const
{
    if (!text.contains(arrowToGhost)) {
        return text;
    }
    return QString(text).replace(arrowToGhost, arrow(from, at));
}

} // namespace brindo

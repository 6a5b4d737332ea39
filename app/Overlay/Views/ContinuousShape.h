#pragma once

#include <QPainterPath>
#include <QRectF>

namespace brindo {

// Rounded rectangles with continuous corners: the curvature eases in along
// each edge instead of jumping from a straight line onto a circle, which is
// what keeps the notch companion's shapes soft rather than "pill-cut".
namespace ContinuousShape {

// How far along each edge a continuous corner of radius r reaches, in r.
inline constexpr double kCornerExtent = 1.52866483;

// A rectangle whose two top corners share `topRadius` and whose two bottom
// corners share `bottomRadius`. Where the continuous corners do not fit, the
// corners fall back to circular arcs, clamped so the shape stays closed (a
// radius of half the height gives a capsule).
QPainterPath roundedRect(const QRectF& rect, double topRadius, double bottomRadius);
inline QPainterPath roundedRect(const QRectF& rect, double radius)
{
    return roundedRect(rect, radius, radius);
}
// A capsule: the shorter side is fully rounded.
QPainterPath capsule(const QRectF& rect);

} // namespace ContinuousShape

} // namespace brindo

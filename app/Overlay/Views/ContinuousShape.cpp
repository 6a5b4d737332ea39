#include "app/Overlay/Views/ContinuousShape.h"

#include <algorithm>

namespace brindo::ContinuousShape {

namespace {

// One corner as seen from its own two edges: `along` runs the way the outline
// travels before the corner, `across` the way it travels after it. The
// control points are the well-known fit of Apple's continuous corner.
void addContinuousCorner(QPainterPath& path, QPointF corner, QPointF along, QPointF across, double r)
{
    const auto at = [&](double a, double b) { return corner - along * (a * r) + across * (b * r); };
    path.lineTo(at(kCornerExtent, 0));
    path.cubicTo(at(1.08849323, 0), at(0.86840689, 0), at(0.63149399, 0.07491176));
    path.cubicTo(at(0.37282392, 0.16862905), at(0.16862905, 0.37282392), at(0.07491176, 0.63149399));
    path.cubicTo(at(0, 0.86840689), at(0, 1.08849323), at(0, kCornerExtent));
}

void addCircularCorner(QPainterPath& path, QPointF corner, QPointF along, QPointF across, double r)
{
    // A quarter circle as one cubic: the standard 0.5523 handle length.
    constexpr double kHandle = 0.55228475;
    const QPointF start = corner - along * r;
    const QPointF end = corner + across * r;
    path.lineTo(start);
    path.cubicTo(start + along * (r * kHandle), end - across * (r * kHandle), end);
}

} // namespace

QPainterPath roundedRect(const QRectF& rect, double topRadius, double bottomRadius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    const double w = rect.width();
    const double h = rect.height();
    double top = std::max(0.0, topRadius);
    double bottom = std::max(0.0, bottomRadius);
    const bool continuous =
        kCornerExtent * std::max(top, bottom) <= w / 2 && kCornerExtent * (top + bottom) <= h;
    if (!continuous) {
        top = std::min(top, w / 2);
        bottom = std::min(bottom, w / 2);
        if (top + bottom > h) {
            const double scale = h / (top + bottom);
            top *= scale;
            bottom *= scale;
        }
    }
    const auto corner = [&](QPointF at, QPointF along, QPointF across, double r) {
        if (r <= 0) {
            path.lineTo(at);
        } else if (continuous) {
            addContinuousCorner(path, at, along, across, r);
        } else {
            addCircularCorner(path, at, along, across, r);
        }
    };
    const QPointF right(1, 0);
    const QPointF down(0, 1);
    // Clockwise from the middle of the top edge.
    path.moveTo(rect.center().x(), rect.top());
    corner(rect.topRight(), right, down, top);
    corner(rect.bottomRight(), down, -right, bottom);
    corner(rect.bottomLeft(), -right, -down, bottom);
    corner(rect.topLeft(), -down, right, top);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    return roundedRect(rect, radius, radius);
}

} // namespace brindo::ContinuousShape

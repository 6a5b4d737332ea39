/*
 * Provides helpers on top of screens() and qtPrimaryGeometry(). qtPrimaryGeometry() is read afresh
 * on every conversion, so conversions follow display changes at once.
 */
#include "platform/Screens/Screens.h"

#include "platform/Geometry/QtScreenSpace.h"

namespace brindo {

std::optional<Screen> Screens::mainScreen() const
{
    // Builds the whole list just to take its front.
    const auto all = screens();
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

QRectF Screens::toQt(const Rect& rect) const
{
    return brindo::toQt(rect, qtPrimaryGeometry());
}

Rect Screens::fromQt(const QRectF& rect) const
{
    return brindo::fromQt(rect, qtPrimaryGeometry());
}

QPointF Screens::toQt(Point point) const
{
    return brindo::toQt(point, qtPrimaryGeometry());
}

Point Screens::fromQt(const QPointF& point) const
{
    return brindo::fromQt(point, qtPrimaryGeometry());
}

} // namespace brindo

#pragma once

#include "platform/Geometry/Geometry.h"

#include <QPointF>
#include <QRectF>

namespace brindo {

// The one conversion between our y-up screen space and Qt's y-down virtual
// desktop. `primary` is the primary screen's geometry as Qt reports it.
inline QRectF toQt(const Rect& r, const QRectF& primary)
{
    return QRectF(r.minX(), primary.top() + primary.height() - r.maxY(), r.w(), r.h());
}

inline Rect fromQt(const QRectF& r, const QRectF& primary)
{
    return Rect(r.left(), primary.top() + primary.height() - (r.top() + r.height()), r.width(), r.height());
}

inline QPointF toQt(Point p, const QRectF& primary)
{
    return QPointF(p.x, primary.top() + primary.height() - p.y);
}

inline Point fromQt(const QPointF& p, const QRectF& primary)
{
    return Point{p.x(), primary.top() + primary.height() - p.y()};
}

inline QRectF toQt(const PanelRect& r)
{
    return QRectF(r.minX(), r.minY(), r.w(), r.h());
}

} // namespace brindo

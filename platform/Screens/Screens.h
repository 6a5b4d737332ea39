#pragma once

#include "platform/Geometry/Geometry.h"
#include "platform/Screens/Screen.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace brindo {

// The displays, primary first, and the one place that turns our y-up screen
// space into Qt's y-down desktop and back.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override = default;

    // Every display, the primary first; empty when the system reports none.
    virtual std::vector<Screen> screens() const = 0;
    // The primary display's geometry in Qt's coordinates: the anchor of the flip.
    virtual QRectF qtPrimaryGeometry() const = 0;

    // The display that holds the desktop's top bar: the primary, if any.
    std::optional<Screen> mainScreen() const;

    QRectF toQt(const Rect& rect) const;
    Rect fromQt(const QRectF& rect) const;
    QPointF toQt(Point point) const;
    Point fromQt(const QPointF& point) const;

signals:
    // Displays were added or removed, or one changed its frame or work area;
    // a burst of such changes is reported once.
    void parametersChanged();
};

} // namespace brindo

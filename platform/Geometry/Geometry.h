#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindo {

// A point in screen space: points, origin at the primary screen's bottom-left,
// y growing upwards. Panel-local points use PanelPoint.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle with Core Graphics rules: a null rectangle (the result of an
// empty intersection) is ignored by union, a zero-size rectangle is not;
// equality is exact; containment is half-open on the max edges. Negative sizes
// are read as standardized. The Space tag keeps screen and panel rectangles
// from being mixed up by accident.
template <typename Space>
struct BasicRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr BasicRect() = default;
    constexpr BasicRect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    constexpr BasicRect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    static constexpr BasicRect null()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return BasicRect(inf, inf, 0, 0);
    }

    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    // Null or without area.
    bool isEmpty() const { return isNull() || width == 0 || height == 0; }

    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return width < 0 ? x : x + width; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double w() const { return std::abs(width); }
    double h() const { return std::abs(height); }

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {midX(), midY()}; }

    BasicRect standardized() const { return isNull() ? *this : BasicRect(minX(), minY(), w(), h()); }

    BasicRect united(const BasicRect& other) const
    {
        if (isNull()) {
            return other;
        }
        if (other.isNull()) {
            return *this;
        }
        const double x0 = std::min(minX(), other.minX());
        const double y0 = std::min(minY(), other.minY());
        const double x1 = std::max(maxX(), other.maxX());
        const double y1 = std::max(maxY(), other.maxY());
        return BasicRect(x0, y0, x1 - x0, y1 - y0);
    }

    BasicRect intersected(const BasicRect& other) const
    {
        if (isNull() || other.isNull()) {
            return null();
        }
        const double x0 = std::max(minX(), other.minX());
        const double y0 = std::max(minY(), other.minY());
        const double x1 = std::min(maxX(), other.maxX());
        const double y1 = std::min(maxY(), other.maxY());
        if (x1 < x0 || y1 < y0) {
            return null();
        }
        return BasicRect(x0, y0, x1 - x0, y1 - y0);
    }

    // True when the rectangles share area; touching edges do not count.
    bool intersects(const BasicRect& other) const
    {
        const BasicRect i = intersected(other);
        return !i.isNull() && i.width > 0 && i.height > 0;
    }

    bool contains(Point p) const
    {
        return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    bool contains(const BasicRect& other) const
    {
        return !isNull() && !other.isNull() && other.minX() >= minX() && other.maxX() <= maxX()
            && other.minY() >= minY() && other.maxY() <= maxY();
    }

    BasicRect insetBy(double dx, double dy) const
    {
        if (isNull()) {
            return *this;
        }
        const BasicRect s = standardized();
        const BasicRect r(s.x + dx, s.y + dy, s.width - 2 * dx, s.height - 2 * dy);
        return (r.width < 0 || r.height < 0) ? null() : r;
    }

    BasicRect offsetBy(double dx, double dy) const { return isNull() ? *this : BasicRect(x + dx, y + dy, width, height); }

    bool operator==(const BasicRect&) const = default;
};

struct ScreenSpace;
struct PanelSpace;

// Screen rectangles: points, y up, origin at the primary screen's bottom-left.
using Rect = BasicRect<ScreenSpace>;
// Panel rectangles: points inside one panel, origin at its top-left, y down.
using PanelRect = BasicRect<PanelSpace>;

// A screen frame seen from a panel whose screen frame is `panel`.
inline PanelRect toPanelSpace(const Rect& frame, const Rect& panel)
{
    return PanelRect(frame.minX() - panel.minX(), panel.maxY() - frame.maxY(), frame.w(), frame.h());
}

// The inverse of toPanelSpace.
inline Rect toScreenSpace(const PanelRect& local, const Rect& panel)
{
    return Rect(panel.minX() + local.minX(), panel.maxY() - local.maxY(), local.w(), local.h());
}

inline double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace brindo

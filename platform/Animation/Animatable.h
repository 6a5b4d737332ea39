#pragma once

#include "platform/Animation/AnimationTrack.h"
#include "platform/Geometry/Geometry.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

namespace brindo {

// How a drawable type turns into the components an animation interpolates and
// back. Specialise it to animate another type.
template <typename T>
struct Animatable;

template <>
struct Animatable<double> {
    static constexpr int dimension = 1;
    static AnimationVector toVector(double v) { return {v, 0, 0, 0}; }
    static double fromVector(const AnimationVector& v) { return v[0]; }
};

template <>
struct Animatable<Point> {
    static constexpr int dimension = 2;
    static AnimationVector toVector(const Point& p) { return {p.x, p.y, 0, 0}; }
    static Point fromVector(const AnimationVector& v) { return {v[0], v[1]}; }
};

template <>
struct Animatable<Size> {
    static constexpr int dimension = 2;
    static AnimationVector toVector(const Size& s) { return {s.width, s.height, 0, 0}; }
    static Size fromVector(const AnimationVector& v) { return {v[0], v[1]}; }
};

// Screen and panel rectangles alike: origin and size move independently.
template <typename Space>
struct Animatable<BasicRect<Space>> {
    static constexpr int dimension = 4;
    static AnimationVector toVector(const BasicRect<Space>& r) { return {r.x, r.y, r.width, r.height}; }
    static BasicRect<Space> fromVector(const AnimationVector& v) { return BasicRect<Space>(v[0], v[1], v[2], v[3]); }
};

template <>
struct Animatable<QPointF> {
    static constexpr int dimension = 2;
    static AnimationVector toVector(const QPointF& p) { return {p.x(), p.y(), 0, 0}; }
    static QPointF fromVector(const AnimationVector& v) { return {v[0], v[1]}; }
};

template <>
struct Animatable<QSizeF> {
    static constexpr int dimension = 2;
    static AnimationVector toVector(const QSizeF& s) { return {s.width(), s.height(), 0, 0}; }
    static QSizeF fromVector(const AnimationVector& v) { return {v[0], v[1]}; }
};

template <>
struct Animatable<QRectF> {
    static constexpr int dimension = 4;
    static AnimationVector toVector(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    static QRectF fromVector(const AnimationVector& v) { return {v[0], v[1], v[2], v[3]}; }
};

// Colours move in premultiplied sRGB, so a fade from clear to a colour keeps
// its hue instead of passing through grey; springs that overshoot are clamped.
template <>
struct Animatable<QColor> {
    static constexpr int dimension = 4;
    static AnimationVector toVector(const QColor& c)
    {
        const QColor rgb = c.toRgb();
        const double a = rgb.alphaF();
        return {rgb.redF() * a, rgb.greenF() * a, rgb.blueF() * a, a};
    }
    static QColor fromVector(const AnimationVector& v)
    {
        const double a = std::clamp(v[3], 0.0, 1.0);
        if (a <= 0) {
            return QColor::fromRgbF(0, 0, 0, 0);
        }
        const auto channel = [a](double premultiplied) { return static_cast<float>(std::clamp(premultiplied / a, 0.0, 1.0)); };
        return QColor::fromRgbF(channel(v[0]), channel(v[1]), channel(v[2]), static_cast<float>(a));
    }
};

} // namespace brindo

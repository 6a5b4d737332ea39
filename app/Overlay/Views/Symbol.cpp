/*
 * Turns each Symbol into a QPainterPath on a unit grid, then strokes it in the given colour and
 * weight with round caps and joins. The grid is a square centred in the box and shrunk by the
 * stroke weight, so strokes stay inside the box. The filled check circle is the one symbol painted
 * as a fill: a disc with the stroked check subtracted from it. drawSymbol saves the painter's
 * state before changing pen, brush and hints and restores it on both of its return paths.
 */
#include "app/Overlay/Views/Symbol.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brindo {

namespace {

// Maps unit coordinates (0...1 across the square inside `box`) to points.
struct Grid {
    QRectF square;
    // For a square at (10, 10) 20 wide, at(0.5, 0.25) gives (20, 15).
    QPointF at(double x, double y) const { return {square.left() + x * square.width(), square.top() + y * square.height()}; }
};

Grid gridFor(const QRectF& box, double weight)
{
    // Shrinking by the full weight leaves half a stroke of margin on each side: a 16-point box at
    // weight 1.5 gives a 14.5 square; a box narrower than the weight gives an empty square, not a
    // negative one.
    const double side = std::max(0.0, std::min(box.width(), box.height()) - weight);
    return Grid{QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side)};
}

QPainterPath gearPath(const Grid& g)
{
    QPainterPath path;
    // A hub of radius 0.16 of the side inside a rim of 0.32; the teeth run from 0.3 to 0.48, so
    // each starts just inside the rim and reaches past it.
    path.addEllipse(g.at(0.5, 0.5), g.square.width() * 0.16, g.square.height() * 0.16);
    constexpr int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        // Eight teeth 45 degrees apart, the first pointing right; y grows downward, so growing
        // angles turn clockwise on screen.
        const double angle = i * 2 * std::numbers::pi / teeth;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        path.moveTo(g.at(0.5 + 0.3 * c, 0.5 + 0.3 * s));
        path.lineTo(g.at(0.5 + 0.48 * c, 0.5 + 0.48 * s));
    }
    path.addEllipse(g.at(0.5, 0.5), g.square.width() * 0.32, g.square.height() * 0.32);
    return path;
}

QPainterPath pathFor(Symbol symbol, const Grid& g)
{
    QPainterPath p;
    // Grid coordinates run from 0 at the square's top left to 1 at its bottom right, so small y
    // values are near the top.
    switch (symbol) {
    case Symbol::checkmark:
        p.moveTo(g.at(0.1, 0.55));
        p.lineTo(g.at(0.38, 0.82));
        p.lineTo(g.at(0.9, 0.2));
        break;
    case Symbol::xmark:
        p.moveTo(g.at(0.15, 0.15));
        p.lineTo(g.at(0.85, 0.85));
        p.moveTo(g.at(0.85, 0.15));
        p.lineTo(g.at(0.15, 0.85));
        break;
    case Symbol::plus:
        p.moveTo(g.at(0.5, 0.08));
        p.lineTo(g.at(0.5, 0.92));
        p.moveTo(g.at(0.08, 0.5));
        p.lineTo(g.at(0.92, 0.5));
        break;
    case Symbol::chevronUp:
        p.moveTo(g.at(0.12, 0.68));
        p.lineTo(g.at(0.5, 0.3));
        p.lineTo(g.at(0.88, 0.68));
        break;
    case Symbol::chevronDown:
        p.moveTo(g.at(0.12, 0.32));
        p.lineTo(g.at(0.5, 0.7));
        p.lineTo(g.at(0.88, 0.32));
        break;
    case Symbol::chevronLeft:
        p.moveTo(g.at(0.68, 0.12));
        p.lineTo(g.at(0.3, 0.5));
        p.lineTo(g.at(0.68, 0.88));
        break;
    case Symbol::chevronRight:
        p.moveTo(g.at(0.32, 0.12));
        p.lineTo(g.at(0.7, 0.5));
        p.lineTo(g.at(0.32, 0.88));
        break;
    case Symbol::arrowUp:
        p.moveTo(g.at(0.5, 0.9));
        p.lineTo(g.at(0.5, 0.1));
        p.moveTo(g.at(0.18, 0.42));
        p.lineTo(g.at(0.5, 0.1));
        p.lineTo(g.at(0.82, 0.42));
        break;
    case Symbol::arrowDown:
        p.moveTo(g.at(0.5, 0.1));
        p.lineTo(g.at(0.5, 0.9));
        p.moveTo(g.at(0.18, 0.58));
        p.lineTo(g.at(0.5, 0.9));
        p.lineTo(g.at(0.82, 0.58));
        break;
    case Symbol::arrowUturnLeft:
        p.moveTo(g.at(0.35, 0.15));
        p.lineTo(g.at(0.1, 0.38));
        p.lineTo(g.at(0.35, 0.61));
        p.moveTo(g.at(0.1, 0.38));
        p.lineTo(g.at(0.62, 0.38));
        // The curve turns the bar back: from (0.62, 0.38) it bulges out to x 0.98 and returns at
        // (0.62, 0.88).
        p.cubicTo(g.at(0.98, 0.38), g.at(0.98, 0.88), g.at(0.62, 0.88));
        p.lineTo(g.at(0.4, 0.88));
        break;
    case Symbol::gear:
        p = gearPath(g);
        break;
    case Symbol::circle:
        // The ring fills the shrunk grid square, so its stroke's outer edge meets the box.
        p.addEllipse(g.square);
        break;
    case Symbol::checkmarkCircleFill:
        // The check sits well inside the disc, so the hole stroked at the weight stays inside it.
        p.moveTo(g.at(0.28, 0.52));
        p.lineTo(g.at(0.44, 0.68));
        p.lineTo(g.at(0.73, 0.34));
        break;
    case Symbol::exclamationmark:
        p.moveTo(g.at(0.5, 0.08));
        p.lineTo(g.at(0.5, 0.62));
        // A stroke this short is all round caps: the dot.
        p.moveTo(g.at(0.5, 0.9));
        p.lineTo(g.at(0.5, 0.92));
        break;
    }
    return p;
}

} // namespace

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color, double weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc uses the whole box side rather than the shrunk grid, since nothing is stroked on
    // its outside.
    if (symbol == Symbol::checkmarkCircleFill) {
        // The disc fills the whole box; the check is a hole of the stroke's width.
        const double side = std::min(box.width(), box.height());
        const QRectF disc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        QPainterPath filled;
        filled.addEllipse(disc);
        QPainterPathStroker stroker;
        stroker.setWidth(weight);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const Grid grid{disc};
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // What the stroke covers is removed from the disc and left unpainted.
        painter.drawPath(filled.subtracted(stroker.createStroke(pathFor(symbol, grid))));
        painter.restore();
        return;
    }
    // Every symbol but the filled check takes this stroked path.
    QPen pen(color, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pathFor(symbol, gridFor(box, weight)));
    painter.restore();
}

} // namespace brindo

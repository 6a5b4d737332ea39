#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace brindo {

// The small system symbols the views use, drawn as strokes so they stay crisp
// at any size and take any colour.
enum class Symbol {
    checkmark,
    xmark,
    plus,
    chevronUp,
    chevronDown,
    chevronLeft,
    chevronRight,
    arrowUp,
    arrowDown,
    arrowUturnLeft,
    gear,
    // The open task's tick: a ring.
    circle,
    // The done task's tick: a filled disc with the checkmark cut out of it.
    checkmarkCircleFill,
    // Something went wrong: a bar over a dot.
    exclamationmark,
};

// Draws `symbol` centred in `box` (its size is the symbol's size) with round
// caps and joins; `weight` is the stroke width in points. A filled symbol
// cuts its inner strokes out, so what lies behind shows through them.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color, double weight = 1.5);

} // namespace brindo

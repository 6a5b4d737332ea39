#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace brindo {

// Draws plain text wrapped into lines of at most `width` from `topLeft`,
// breaking where QtTextMeasurer::wrappedHeight breaks (at word boundaries, or
// anywhere inside a word too long for a line), so a view that sized itself
// with the measurer draws exactly the lines it measured.
void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width);

} // namespace brindo

#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;
class QTextLayout;

namespace brindo {

// Sets `text` into `layout` as plain text (a line break starts a new line)
// and breaks it into lines of at most `width`, at word boundaries or, for a
// word too long for a line, anywhere. Returns the height of the lines.
double layOutWrappedText(QTextLayout& layout, const QString& text, double width);

// Draws plain text wrapped into lines of at most `width` from `topLeft`,
// breaking where QtTextMeasurer::wrappedHeight breaks (at word boundaries, or
// anywhere inside a word too long for a line), so a view that sized itself
// with the measurer draws exactly the lines it measured. Both helpers set a
// font at its size even between two whole pixels (FractionalPixels).
void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width);

// Draws plain text from `topLeft` without wrapping, for text already sized to fit.
void drawSingleLineText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft);

} // namespace brindo

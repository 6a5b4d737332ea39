#pragma once

#include <QFont>
#include <QRectF>

namespace brindo {

class TextMeasurer;

// One line of plain text as the views set it: its height and where its
// baseline goes.
namespace TextLine {

// The height of one line of `font`, as the measurer sets an empty line.
double height(const TextMeasurer& measurer, const QFont& font);

// The baseline that centres a line of `font` vertically in `box`.
double centredBaseline(const QFont& font, const QRectF& box);

} // namespace TextLine

} // namespace brindo

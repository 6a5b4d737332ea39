#pragma once

#include <QColor>
#include <QFont>

namespace brindo {

// The tour card's own fixed colours and fonts. The card is a light sheet in
// the middle of the screen, so it keeps these whatever scheme the character
// wears.
namespace CardStyle {

QColor fill();   // F7F7F9, the card
QColor ink();    // 1C1C1E, headers, key caps, the main button
QColor body();   // 55555A, the step's text
QColor quiet();  // 8A8A90, links and hints
QColor ok();     // 2E7D4F, done labels and example tags
QColor sleepy(); // E6E6EA, the pale circles of steps not reached

// The character's rounded family (the plain sans where none is installed)
// at `pixelSize` and `weight`.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
// The desktop's plain sans, for the few texts that are not rounded.
QFont plainFont(double pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace CardStyle

} // namespace brindo

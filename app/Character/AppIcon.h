#pragma once

#include <QImage>

namespace brindo {

// brindo's application icon, drawn from the character's own face so the two
// always match: the happy face in white on a black rounded square.
QImage drawAppIcon(int side);

} // namespace brindo

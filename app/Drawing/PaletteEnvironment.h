#pragma once

#include "app/Drawing/Palette.h"

class QWidget;

namespace brindo {

// The palette a view draws with travels down the widget tree: a view reads the
// nearest palette set on itself or an ancestor, and Palette::black() when none
// is set. Views read it when they paint, so nothing is copied into them.
class PaletteEnvironment {
public:
    // The palette `view` draws with.
    static Palette palette(const QWidget* view);
    // Sets the palette for `view` and everything below it. When that leaves
    // the palette `view` draws with unchanged nothing repaints; otherwise the
    // subtree repaints.
    static void setPalette(QWidget* view, const Palette& palette);
    // Removes the palette set on `view`, which then reads its ancestors' again.
    static void clearPalette(QWidget* view);
    // Whether a palette is set on `view` itself.
    static bool hasOwnPalette(const QWidget* view);
};

} // namespace brindo

#pragma once

namespace brindo {

// The sizes of the character's row, in points: the text wing left of the
// notch, the notch gap itself (0 in the pill form or without a notch), the
// face wing right of it, and the row's height.
struct NotchGeometry {
    double notchWidth = 0;
    double leadingWingWidth = 0;
    double trailingWingWidth = 0;
    double height = 0;

    bool operator==(const NotchGeometry&) const = default;
};

} // namespace brindo

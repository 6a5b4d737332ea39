#pragma once

namespace brindo {

struct Screen;

// The sizes of the character's row, in points: the text wing left of the
// notch, the notch gap itself (0 in the pill form or without a notch), the
// face wing right of it, and the row's height.
struct NotchGeometry {
    double notchWidth = 0;
    double leadingWingWidth = 0;
    double trailingWingWidth = 0;
    double height = 0;

    // A screen without a notch still gets a row at least this high.
    static constexpr double kMinimumHeight = 24;

    // Measures the notch area of `screen` and keeps the two wing widths as
    // given. A screen with a top safe-area inset and both auxiliary top areas
    // has a notch: the gap between the areas, as high as the inset. Any other
    // screen has none, and the row is as high as its top bar (at least 24).
    static NotchGeometry measure(const Screen& screen, double leadingWingWidth, double trailingWingWidth);

    // The compact row's width: the notch and both wings.
    double width() const { return notchWidth + leadingWingWidth + trailingWingWidth; }

    bool operator==(const NotchGeometry&) const = default;
};

} // namespace brindo

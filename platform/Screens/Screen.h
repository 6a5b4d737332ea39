#pragma once

#include "platform/Geometry/Geometry.h"

#include <QString>

#include <optional>

namespace brindo {

// One display as the design reads it, in y-up screen space.
struct Screen {
    QString name;
    // The whole display.
    Rect frame;
    // The display less the desktop's own bars and docks (the work area).
    Rect visibleFrame;
    // How far a notch reaches down from the top edge; 0 without one.
    double safeAreaTopInset = 0;
    // The menu-bar strips left and right of a notch; absent without one.
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    // Device pixels per point.
    double backingScaleFactor = 1;

    bool operator==(const Screen&) const = default;
};

} // namespace brindo

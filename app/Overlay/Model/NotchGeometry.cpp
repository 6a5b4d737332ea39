#include "app/Overlay/Model/NotchGeometry.h"

#include "platform/Screens/Screen.h"

#include <algorithm>

namespace brindo {

NotchGeometry NotchGeometry::measure(const Screen& screen, double leadingWingWidth, double trailingWingWidth)
{
    NotchGeometry geometry;
    geometry.leadingWingWidth = leadingWingWidth;
    geometry.trailingWingWidth = trailingWingWidth;
    // An inset without both areas beside it is no notch we can place around.
    if (screen.safeAreaTopInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        geometry.notchWidth = screen.auxiliaryTopRightArea->minX() - screen.auxiliaryTopLeftArea->maxX();
        geometry.height = screen.safeAreaTopInset;
    } else {
        geometry.notchWidth = 0;
        geometry.height = std::max(kMinimumHeight, screen.frame.maxY() - screen.visibleFrame.maxY());
    }
    return geometry;
}

} // namespace brindo

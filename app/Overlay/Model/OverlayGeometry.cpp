/*
 * Computes the overlay's frames in y-up screen space from a screen, its measured notch geometry
 * and the controller's placement. targetScreen picks the screen, and widenedForAttachments adjusts
 * the wings before compactFrame places the row, either as notchFrame or as a pill inside pillArea.
 * expandedFrame and inputFrame then hang off that compact frame on the side opensUp chooses.
 * spotFrames reuses the same rules to build drag drop targets.
 */
#include "app/Overlay/Model/OverlayGeometry.h"

#include "platform/Screens/Screens.h"

#include <algorithm>
#include <cmath>

namespace brindo {

std::optional<Screen> targetScreen(const std::vector<Screen>& screens, const std::optional<Screen>& mainScreen)
{
    // Only the top inset is checked here, while NotchGeometry::measure also needs both auxiliary
    // top areas before it reports a gap.
    const auto notched = std::find_if(
        screens.begin(), screens.end(), [](const Screen& screen) { return screen.safeAreaTopInset > 0; });
    if (notched != screens.end()) {
        return *notched;
    }
    return mainScreen;
}

std::optional<Screen> targetScreen(const Screens& screens)
{
    return targetScreen(screens.screens(), screens.mainScreen());
}

NotchGeometry widenedForAttachments(NotchGeometry geometry, bool inputOpen, std::optional<double> messageWidth)
{
    // A real notch gap fixes the width around the hardware, so attachments never widen it.
    if (geometry.notchWidth > 0) {
        return geometry;
    }
    std::optional<double> minimumWidth;
    if (inputOpen) {
        minimumWidth = kAttachedWidth;
    } else if (messageWidth) {
        minimumWidth = std::min(kAttachedWidth, *messageWidth);
    }
    // For example, wings of 30 and 40 with a 200-wide message give a minimum of 200, so the
    // leading wing becomes max(30, 160) = 160 and width() is 200.
    if (minimumWidth) {
        geometry.leadingWingWidth = std::max(geometry.leadingWingWidth, *minimumWidth - geometry.trailingWingWidth);
    }
    return geometry;
}

bool topCentreIsNotch(const Screens& screens)
{
    const std::optional<Screen> screen = targetScreen(screens);
    return screen && NotchGeometry::measure(*screen, 0, 0).notchWidth > 0;
}

Rect notchFrame(const NotchGeometry& geometry, const Screen& screen)
{
    const double mid = screen.frame.midX();
    const double width = geometry.width();
    // With a notch, the gap's centre sits on the screen's middle: midX 720, notch 200 and leading
    // wing 100 give x = 720 − 100 − 100 = 520.
    const double x = geometry.notchWidth > 0 ? mid - geometry.notchWidth / 2 - geometry.leadingWingWidth
                                             : mid - width / 2;
    return Rect(x, screen.frame.maxY() - geometry.height, width, geometry.height);
}

Rect compactFrame(const NotchGeometry& geometry, const Screen& screen, const OverlayPlacement& placement)
{
    const Size size{geometry.width(), geometry.height};
    // The drag origin overrides the effective spot, and no screen bounds are applied.
    if (placement.dragOrigin) {
        return Rect(*placement.dragOrigin, size);
    }
    const GhostPlacement effective = placement.effective();
    if (effective.isNotch()) {
        return notchFrame(geometry, screen);
    }
    return effective.pillFrame(size, pillArea(screen, placement.isFullScreenAppInFront), kPillMargin);
}

Rect pillArea(const Screen& screen, bool fullScreenAppInFront)
{
    const Rect area = screen.visibleFrame;
    if (!fullScreenAppInFront) {
        return area;
    }
    // The usable area's top and width are kept, but its bottom reaches down to the screen frame's
    // bottom.
    return Rect(area.minX(), screen.frame.minY(), area.w(), area.maxY() - screen.frame.minY());
}

std::vector<GhostPlacement::SpotFrame> spotFrames(const Screen& screen, double leadingWingWidth,
    double trailingWingWidth, bool notchTaken, bool fullScreenAppInFront)
{
    const NotchGeometry geometry = NotchGeometry::measure(screen, leadingWingWidth, trailingWingWidth);
    // The pill is only as wide as its two wings, with no notch gap, and takes the measured height.
    const Size pill{leadingWingWidth + trailingWingWidth, geometry.height};
    const Rect area = pillArea(screen, fullScreenAppInFront);
    std::vector<GhostPlacement::SpotFrame> frames;
    for (const GhostSpot spot : availableGhostSpots(notchTaken)) {
        frames.emplace_back(
            spot, spot == GhostSpot::notch ? notchFrame(geometry, screen) : pillFrame(spot, pill, area, kPillMargin));
    }
    return frames;
}

Rect notchBead(const Screen& screen)
{
    return Rect(screen.frame.midX() - 12, screen.frame.maxY() - 22, 24, 12);
}

Rect notchBox(const Screen& screen)
{
    return Rect(screen.frame.midX() - 20, screen.frame.maxY() - 32, 40, 32);
}

Rect expandedFrame(const Rect& compact, const NotchGeometry& geometry, const Screen& screen,
    const OverlayPlacement& placement, std::optional<double> timeLeftReserve, const ListHeight& listHeight)
{
    const GhostPlacement effective = placement.effective();
    const double width = std::max(kMinimumExpandedWidth, compact.w());
    double centre = 0;
    // Left and right columns anchor the list to the compact frame's matching edge. The middle
    // column centres on the screen in the notch, else on the compact frame.
    switch (effective.column()) {
    case GhostSpotColumn::left:
        centre = compact.minX() + width / 2;
        break;
    case GhostSpotColumn::right:
        centre = compact.maxX() - width / 2;
        break;
    case GhostSpotColumn::middle:
        centre = effective.isNotch() ? screen.frame.midX() : compact.midX();
        break;
    }
    // At least the minimum, and covering the compact shape on both sides of the centre.
    double half = std::max({kMinimumExpandedWidth / 2, centre - compact.minX(), compact.maxX() - centre});
    if (effective.isNotch() && timeLeftReserve) {
        // The expanded row's time-left label sits right of the face; keep it
        // clear of the notch this very pass lays the row out around.
        half = std::max(half, geometry.notchWidth / 2 + *timeLeftReserve);
    }
    // The list is measured at the final width 2 × half. Without a callback it counts as empty,
    // leaving only the compact height.
    const double listNaturalHeight = listHeight ? listHeight(2 * half) : 0;
    // For example, a visible height of 900 caps the list at 360, while a natural height of 250.3
    // gives 251 plus a compact height of 32 = 283.
    const double height
        = std::min(kExpandedHeightShare * screen.visibleFrame.h(), std::ceil(listNaturalHeight) + compact.h());
    // Opening up, the frame starts at the compact frame's bottom and grows upward; otherwise it
    // shares the compact frame's top.
    const double y = placement.opensUp() ? compact.minY() : compact.maxY() - height;
    return Rect(centre - half, y, 2 * half, height);
}

Rect inputFrame(const Rect& compact, double fieldHeight, const OverlayPlacement& placement)
{
    // The field sits on top of the compact frame when opening up, else just below it.
    const double y = placement.opensUp() ? compact.maxY() : compact.minY() - fieldHeight;
    return Rect(compact.minX(), y, compact.w(), fieldHeight);
}

} // namespace brindo

/*
 * Resolves the chosen placement, using the top-right spot while the notch is covered.
 */
#include "app/Overlay/Model/OverlayPlacement.h"

namespace brindo {

GhostPlacement OverlayPlacement::effective() const
{
    if (chosen.isNotch() && isNotchTaken) {
        return GhostPlacement::spot(GhostSpot::topRight);
    }
    return chosen;
}

} // namespace brindo

/*
 * Gives up the panel's keyboard focus, but only when the panel holds it.
 */
#include "app/Overlay/Panels/KeyHandoffPanel.h"

#include "platform/Panels/Panel.h"

namespace brindo {

void KeyHandoffPanel::takeKeyFrom(Panel& panel)
{
    if (panel.isKey()) {
        panel.resignKey();
    }
}

} // namespace brindo

/*
 * Builds the overlay panel from its notch configuration, the screens and the window system, and
 * sets its Qt object name.
 */
#include "app/Overlay/Panels/NotchPanel.h"

namespace brindo {

NotchPanel::NotchPanel(const Screens& screens, std::shared_ptr<WindowSystem> windowSystem)
    : Panel(PanelConfiguration::notchPanel(), screens, std::move(windowSystem))
{
    setObjectName(QStringLiteral("NotchPanel"));
}

} // namespace brindo

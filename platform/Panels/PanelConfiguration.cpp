/*
 * Builds the fixed configuration of each kind of panel, fields in declaration order: level,
 * overTopBar, ignoresMouseEvents, keyPolicy.
 */
#include "platform/Panels/PanelConfiguration.h"

namespace brindo {

PanelConfiguration PanelConfiguration::notchPanel()
{
    // The only configuration here that may take keyboard focus, and only while the owner allows
    // it.
    return {PanelLevel::status, true, false, KeyPolicy::whileAllowed};
}

PanelConfiguration PanelConfiguration::messagePill()
{
    return {PanelLevel::status, true, false, KeyPolicy::never};
}

PanelConfiguration PanelConfiguration::undoToast()
{
    return {PanelLevel::status, true, false, KeyPolicy::never};
}

PanelConfiguration PanelConfiguration::dragTargetOverlay()
{
    return {PanelLevel::status, true, true, KeyPolicy::never};
}

PanelConfiguration PanelConfiguration::speechBubble()
{
    return {PanelLevel::popUpMenu, true, true, KeyPolicy::never};
}

PanelConfiguration PanelConfiguration::tourCard()
{
    // The only one left to the window manager, and at the lowest level.
    return {PanelLevel::floating, false, false, KeyPolicy::never};
}

} // namespace brindo

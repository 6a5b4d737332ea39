#pragma once

#include "platform/Panels/Panel.h"

namespace brindo {

class Screens;

// The overlay panel: the character and its expanded list. It floats at the
// status level over the top bar, exactly where the controller puts it (its
// frame is never pushed out of the top bar), on every workspace, and takes the
// keyboard only while allowsKey() is set (a title or the add row edits).
// onResignKey runs on every loss of focus.
class NotchPanel final : public Panel {
    Q_OBJECT

public:
    NotchPanel(const Screens& screens, std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
};

} // namespace brindo

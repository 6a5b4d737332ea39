#pragma once

#include <QString>

namespace brindo {

// The kinds of user input whose idle time can be asked for.
enum class InputKind {
    keyDown,
    pointerMoved,
    scrollWheel,
    leftMouseDown,
    // Motion while the left button is held.
    leftMouseDragged,
    rightMouseDown,
    otherMouseDown,
};

} // namespace brindo

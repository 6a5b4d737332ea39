#pragma once

#include "platform/LoginItem/LoginItemService.h"

namespace brindo {

// Open at login, on or off. Failures are logged, never reported: the
// registration is whatever the desktop then holds.
class LoginItem {
public:
    static void setEnabled(bool on, LoginItemService& service);
    // Through the program's own autostart entry.
    static void setEnabled(bool on);

    // Whether the program now starts at login (the settings window's switch).
    static bool isEnabled() { return system().status() == LoginItemService::Status::enabled; }

    // The autostart entry that starts this very executable.
    static LoginItemService& system();

    LoginItem() = delete;
};

} // namespace brindo

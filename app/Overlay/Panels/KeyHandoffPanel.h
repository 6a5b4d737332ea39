#pragma once

namespace brindo {

class Panel;

// Takes the keyboard away from the overlay panel when editing ends, without
// bringing any other window of ours forward. On X11 a panel that took focus
// saved the window that had it and can give focus straight back, so no
// invisible window has to catch the focus on its way out: this hands it back
// through the panel.
class KeyHandoffPanel {
public:
    KeyHandoffPanel() = default;

    // When `panel` has the keyboard, gives it back to the window that had it
    // before; otherwise does nothing.
    void takeKeyFrom(Panel& panel);
};

} // namespace brindo

#pragma once

namespace brindo {

// Stacking levels of our panels; a higher level stays above a lower one.
enum class PanelLevel {
    floating = 3,
    status = 25,
    popUpMenu = 101,
};

// Whether a panel may take keyboard focus.
enum class KeyPolicy {
    never,
    // Only while the owner allows it (Panel::setAllowsKey).
    whileAllowed,
    always,
};

// What varies from panel to panel. Every panel is a frameless, always-on-top
// tool window that never activates the application by showing, draws nothing
// of its own (only its content, translucent) and casts no window shadow.
struct PanelConfiguration {
    PanelLevel level = PanelLevel::floating;
    // Bypasses the window manager: placed exactly where asked, over the top
    // bar, on every workspace. Otherwise the manager keeps it on every
    // workspace on request.
    bool overTopBar = false;
    // Pointer events pass through to whatever lies beneath.
    bool ignoresMouseEvents = false;
    KeyPolicy keyPolicy = KeyPolicy::never;

    bool operator==(const PanelConfiguration&) const = default;

    // The overlay panel with the character and its list.
    static PanelConfiguration notchPanel();
    static PanelConfiguration messagePill();
    static PanelConfiguration undoToast();
    // The full-screen veil with the snap spots while the character is dragged.
    static PanelConfiguration dragTargetOverlay();
    static PanelConfiguration speechBubble();
    static PanelConfiguration tourCard();
};

} // namespace brindo

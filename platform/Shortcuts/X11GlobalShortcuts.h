#pragma once

#include "platform/Shortcuts/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <map>
#include <vector>

struct _XCBKeySymbols;

namespace brindo {

// Global shortcuts as passive key grabs on the root window of Qt's own X
// connection: one grab per Lock/NumLock combination, so Caps Lock and Num
// Lock do not stop a shortcut, with Num Lock's modifier looked up rather than
// assumed. Presses arrive through a native event filter; a key held down
// fires once.
class X11GlobalShortcuts final : public GlobalShortcuts, private QAbstractNativeEventFilter {
public:
    // Nothing unless Qt runs on xcb.
    static std::unique_ptr<X11GlobalShortcuts> fromQt(ShortcutSettings& settings, Logger& log);

    X11GlobalShortcuts(xcb_connection_t* connection, xcb_window_t root, ShortcutSettings& settings, Logger& log);
    ~X11GlobalShortcuts() override;

    // The X keysym of a Qt key (the unshifted symbol); nothing when unknown.
    static std::optional<quint32> keysym(Qt::Key key);
    // The core protocol modifier mask of Qt modifiers (Super is Mod4).
    static quint16 modifierMask(Qt::KeyboardModifiers modifiers);

    // What was last seen of one key.
    struct KeyTimes {
        bool down = false;
        xcb_timestamp_t lastPress = 0;
        xcb_timestamp_t lastRelease = 0;
    };
    // Records a press or release of a key; for a press, answers whether it
    // is the key repeating while held rather than a new press.
    static bool recordKey(KeyTimes& times, bool press, xcb_timestamp_t time);

protected:
    bool grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut& shortcut) override;

private:
    struct Grab {
        Shortcut shortcut;
        xcb_keycode_t keycode;
        quint16 modifiers;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::vector<xcb_keycode_t> keycodes(const Shortcut& shortcut) const;
    // The modifier bit that Num Lock sets on this keyboard (0 when none).
    quint16 numLockMask() const;
    std::vector<quint16> lockVariants() const;

    xcb_connection_t* connection_;
    xcb_window_t root_;
    _XCBKeySymbols* symbols_;
    std::vector<Grab> grabs_;
    // Per key code, to tell a new press from auto-repeat.
    std::map<xcb_keycode_t, KeyTimes> keys_;
    // Presses are handled a turn later, and not once the service is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

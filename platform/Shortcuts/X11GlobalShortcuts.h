#pragma once

#include "platform/Shortcuts/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

struct _XCBKeySymbols;

namespace brindo {

class X11KeyListener;

// Global shortcuts as passive key grabs on the root window: one grab per
// Lock/NumLock combination, so Caps Lock and Num Lock do not stop a shortcut,
// with Num Lock's modifier looked up rather than assumed. The grabs live on a
// connection of their own, read by a thread of its own (X11KeyListener): a
// press is seen the moment it comes, even while the main thread is busy (a
// save waiting for the disk), and a shortcut that holds the keyboard takes it
// then, with the press's own time. A key held down fires once. The keyboard's
// map is followed through Qt's connection.
class X11GlobalShortcuts final : public GlobalShortcuts, private QAbstractNativeEventFilter {
public:
    // Nothing unless Qt runs on xcb.
    static std::unique_ptr<X11GlobalShortcuts> fromQt(ShortcutSettings& settings, Logger& log);

    // `connection` is Qt's, for the keyboard's map.
    X11GlobalShortcuts(xcb_connection_t* connection, ShortcutSettings& settings, Logger& log);
    ~X11GlobalShortcuts() override;

    KeyboardHold& keyboardHold() override;

    // The X keysym of a Qt key (the unshifted symbol); nothing when unknown.
    static std::optional<quint32> keysym(Qt::Key key);
    // The core protocol modifier mask of Qt modifiers (Super is Mod4).
    static quint16 modifierMask(Qt::KeyboardModifiers modifiers);

protected:
    bool grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut& shortcut) override;
    void holdingChanged(const std::vector<Shortcut>& shortcuts) override;

private:
    // The shortcuts' own connection and thread, started on first use.
    X11KeyListener& listener();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::vector<xcb_keycode_t> keycodes(const Shortcut& shortcut) const;
    // The modifier bit that Num Lock sets on this keyboard (0 when none).
    quint16 numLockMask() const;
    std::vector<quint16> lockVariants() const;

    xcb_connection_t* connection_;
    _XCBKeySymbols* symbols_;
    std::unique_ptr<X11KeyListener> listener_;
    // Presses are handled a turn later, and not once the service is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo

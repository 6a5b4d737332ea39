#include "platform/Shortcuts/X11GlobalShortcuts.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace brindo {

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;

struct SpecialKey {
    Qt::Key key;
    quint32 keysym;
};

constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, 0xff0d},
    {Qt::Key_Tab, 0xff09},
    {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Escape, 0xff1b},
    {Qt::Key_Delete, 0xffff},
    {Qt::Key_Home, 0xff50},
    {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},
    {Qt::Key_PageDown, 0xff56},
    {Qt::Key_End, 0xff57},
};

constexpr quint32 kF1Keysym = 0xffbe;

// Auto-repeat starts well under a second after the press and repeats faster.
constexpr xcb_timestamp_t kRepeatWindowMs = 1000;

// The modifiers a shortcut may carry; every other bit of a press's state
// (Lock, Num Lock, buttons) is ignored when matching.
constexpr quint16 kShortcutModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

std::unique_ptr<GlobalShortcuts> systemGlobalShortcuts(ShortcutSettings& settings, Logger& log)
{
    if (auto x11 = X11GlobalShortcuts::fromQt(settings, log)) {
        return x11;
    }
    return std::make_unique<FakeGlobalShortcuts>(settings, log);
}

std::unique_ptr<X11GlobalShortcuts> X11GlobalShortcuts::fromQt(ShortcutSettings& settings, Logger& log)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (it.rem == 0) {
        return nullptr;
    }
    return std::make_unique<X11GlobalShortcuts>(connection, it.data->root, settings, log);
}

X11GlobalShortcuts::X11GlobalShortcuts(xcb_connection_t* connection, xcb_window_t root, ShortcutSettings& settings,
    Logger& log)
    : GlobalShortcuts(settings, log)
    , connection_(connection)
    , root_(root)
    , symbols_(xcb_key_symbols_alloc(connection))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    releaseAll();
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    xcb_key_symbols_free(symbols_);
}

std::optional<quint32> X11GlobalShortcuts::keysym(Qt::Key key)
{
    for (const SpecialKey& special : kSpecialKeys) {
        if (special.key == key) {
            return special.keysym;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return kF1Keysym + static_cast<quint32>(key - Qt::Key_F1);
    }
    // Printable keys: Qt's key is the upper-case Latin-1 code, the keysym
    // the unshifted (lower-case) symbol.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        const auto code = static_cast<quint32>(key);
        return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    }
    return std::nullopt;
}

quint16 X11GlobalShortcuts::modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

std::vector<xcb_keycode_t> X11GlobalShortcuts::keycodes(const Shortcut& shortcut) const
{
    std::vector<xcb_keycode_t> found;
    const std::optional<quint32> sym = keysym(shortcut.key);
    if (!sym) {
        return found;
    }
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, *sym);
    if (codes == nullptr) {
        return found;
    }
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
        found.push_back(*code);
    }
    std::free(codes);
    return found;
}

quint16 X11GlobalShortcuts::numLockMask() const
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, kNumLockKeysym);
    if (codes == nullptr) {
        return 0;
    }
    std::vector<xcb_keycode_t> numLockCodes;
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
        numLockCodes.push_back(*code);
    }
    std::free(codes);

    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (reply == nullptr) {
        return 0;
    }
    quint16 mask = 0;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // Eight modifiers in order: Shift, Lock, Control, Mod1 to Mod5.
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = map[modifier * perModifier + i];
            if (code != 0 && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end()) {
                mask = static_cast<quint16>(1U << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

std::vector<quint16> X11GlobalShortcuts::lockVariants() const
{
    const quint16 numLock = numLockMask();
    std::vector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock != 0) {
        variants.push_back(numLock);
        variants.push_back(static_cast<quint16>(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool X11GlobalShortcuts::grab(const Shortcut& shortcut)
{
    const std::vector<xcb_keycode_t> codes = keycodes(shortcut);
    if (codes.empty()) {
        return false;
    }
    const quint16 modifiers = modifierMask(shortcut.modifiers);
    const std::vector<quint16> variants = lockVariants();
    std::vector<Grab> taken;
    bool refused = false;
    for (const xcb_keycode_t code : codes) {
        for (const quint16 variant : variants) {
            const auto mask = static_cast<quint16>(modifiers | variant);
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, mask, code,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                // BadAccess: another client holds this combination.
                std::free(error);
                refused = true;
            } else {
                taken.push_back({shortcut, code, mask});
            }
        }
    }
    if (refused) {
        // Half a shortcut (working only with Num Lock off, say) is worse
        // than none: let go of what was taken.
        for (const Grab& held : taken) {
            xcb_ungrab_key(connection_, held.keycode, root_, held.modifiers);
        }
        xcb_flush(connection_);
        return false;
    }
    grabs_.insert(grabs_.end(), taken.begin(), taken.end());
    xcb_flush(connection_);
    return true;
}

void X11GlobalShortcuts::ungrab(const Shortcut& shortcut)
{
    std::erase_if(grabs_, [&](const Grab& held) {
        if (!(held.shortcut == shortcut)) {
            return false;
        }
        xcb_ungrab_key(connection_, held.keycode, root_, held.modifiers);
        return true;
    });
    xcb_flush(connection_);
}

bool X11GlobalShortcuts::recordKey(KeyTimes& times, bool press, xcb_timestamp_t time)
{
    if (!press) {
        times.down = false;
        times.lastRelease = time;
        return false;
    }
    // A held key repeats as presses without releases (detectable
    // auto-repeat), or as a release and a press at the same instant. A
    // release we never saw (the grab broken by a focus change) must not
    // silence the key for good, so a press long after the last counts anew.
    const bool repeat = times.down ? time - times.lastPress < kRepeatWindowMs
                                   : times.lastRelease != 0 && time == times.lastRelease;
    times.down = true;
    times.lastPress = time;
    return repeat;
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER) {
            return false;
        }
        // The keyboard map changed: key codes and the Num Lock bit may have
        // moved under the grabs.
        xcb_refresh_keyboard_mapping(symbols_, mapping);
        regrab();
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const bool press = type == XCB_KEY_PRESS;
    if (key->event != root_) {
        // Once a shortcut's handler has focused one of our windows (the add
        // panel), the grab reports the key's release there. It still ends the
        // press: missed, the next press within the repeat window would pass
        // for auto-repeat and be dropped.
        if (!press) {
            recordKey(keys_[key->detail], false, key->time);
        }
        return false;
    }
    const bool repeat = recordKey(keys_[key->detail], press, key->time);
    if (!press || repeat) {
        return false;
    }
    const auto state = static_cast<quint16>(key->state & kShortcutModifiers);
    for (const Grab& held : grabs_) {
        if (held.keycode == key->detail && (held.modifiers & kShortcutModifiers) == state) {
            // Out of the event filter first: a handler may open windows or
            // change the grabs.
            std::weak_ptr<bool> alive = alive_;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, shortcut = held.shortcut] {
                    if (alive.lock()) {
                        pressed(shortcut);
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

} // namespace brindo

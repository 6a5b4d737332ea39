#include "platform/Shortcuts/X11GlobalShortcuts.h"

#include "platform/Shortcuts/X11KeyListener.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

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
    return std::make_unique<X11GlobalShortcuts>(connection, settings, log);
}

X11GlobalShortcuts::X11GlobalShortcuts(xcb_connection_t* connection, ShortcutSettings& settings, Logger& log)
    : GlobalShortcuts(settings, log)
    , connection_(connection)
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
    alive_.reset();
    listener_.reset();
    xcb_key_symbols_free(symbols_);
}

X11KeyListener& X11GlobalShortcuts::listener()
{
    // Opened with the first grab, after the character's first frame: the
    // display Qt uses, as the watchers' own connection finds it. Qt opens the
    // display's default screen; with one X screen per display (every setup
    // here) that is the first root.
    if (!listener_) {
        xcb_connection_t* own = xcb_connect(nullptr, nullptr);
        const xcb_setup_t* setup = xcb_connection_has_error(own) == 0 ? xcb_get_setup(own) : nullptr;
        const xcb_window_t root = setup != nullptr ? xcb_setup_roots_iterator(setup).data->root : XCB_NONE;
        std::weak_ptr<bool> alive = alive_;
        listener_ = std::make_unique<X11KeyListener>(
            own, root, xcb_get_setup(connection_)->resource_id_base,
            [this, alive](const Shortcut& shortcut, bool held, quint64 report) {
                if (alive.lock()) {
                    listener_->handling(held, report);
                    if (listener_->wanted(report)) {
                        pressed(shortcut);
                    }
                    // A window for the held keys has asked for them by now,
                    // or asks soon; nobody else will.
                    listener_->handled(held);
                }
            },
            [this, alive](xcb_window_t window) {
                QWidget* widget = alive.lock() ? QWidget::find(window) : nullptr;
                if (widget != nullptr && listener_->onClickedAway) {
                    listener_->onClickedAway(*widget);
                }
            });
    }
    return *listener_;
}

KeyboardHold& X11GlobalShortcuts::keyboardHold()
{
    return listener();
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
    std::vector<X11KeyListener::Grab> grabs;
    for (const xcb_keycode_t code : codes) {
        for (const quint16 variant : lockVariants()) {
            grabs.push_back({shortcut, code, static_cast<quint16>(modifiers | variant)});
        }
    }
    return listener().grab(grabs);
}

void X11GlobalShortcuts::ungrab(const Shortcut& shortcut)
{
    listener().ungrab(shortcut);
}

void X11GlobalShortcuts::holdingChanged(const std::vector<Shortcut>& shortcuts)
{
    listener().setHolding(shortcuts);
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // The toolkit asks its input method about each key as it reads it,
        // but hands the keys the method lets through on later: a burst read
        // at once (a title typed before its field showed, sent whole) would
        // have a composed letter overtake the plain ones before it, and a
        // focus that came in the same burst is not yet the method's. What
        // came before goes on first; only the field's keys come in bursts.
        const xcb_window_t window = reinterpret_cast<xcb_key_press_event_t*>(event)->event;
        if (listener_ && window != XCB_NONE && window == listener_->typingWindow()) {
            QWindowSystemInterface::flushWindowSystemEvents();
        }
        return false;
    }
    if (type == XCB_CLIENT_MESSAGE && listener_) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type != XCB_ATOM_NONE && message->type == listener_->closingKeyReadAtom()) {
            listener_->closingKeyRead();
            return true;
        }
        return false;
    }
    if (type != XCB_MAPPING_NOTIFY) {
        return false;
    }
    auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
    if (mapping->request != XCB_MAPPING_POINTER) {
        // The keyboard map changed: key codes and the Num Lock bit may have
        // moved under the grabs.
        xcb_refresh_keyboard_mapping(symbols_, mapping);
        regrab();
    }
    return false;
}

} // namespace brindo

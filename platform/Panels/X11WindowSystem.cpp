#include "platform/Panels/X11WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace brindo {

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// _NET_WM_DESKTOP's value for "every desktop".
constexpr quint32 kAllDesktops = 0xFFFFFFFF;
// EWMH source indication of a pager: window managers honour it without
// focus-stealing checks, which is what handing focus back needs.
constexpr quint32 kSourcePager = 2;

// A window manager message about `window` to the root, as EWMH asks.
void sendRootMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (quint32 value : data) {
        event.data.data32[i++] = value;
    }
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
}

} // namespace

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, xcb_window_t root, int screenNumber)
    : connection_(connection)
    , root_(root)
    , screenNumber_(screenNumber)
{
}

std::shared_ptr<X11WindowSystem> X11WindowSystem::fromQt()
{
    // Under other platforms (offscreen) the native interface may exist with a
    // null connection: ask the platform name first.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (it.rem == 0) {
        return nullptr;
    }
    // Qt opens the display's default screen; with one X screen per display
    // (every setup here) that is the first root.
    return std::make_shared<X11WindowSystem>(connection, it.data->root, 0);
}

xcb_atom_t X11WindowSystem::atom(const QString& name)
{
    const auto found = atoms_.constFind(name);
    if (found != atoms_.cend()) {
        return *found;
    }
    const QByteArray latin = name.toLatin1();
    auto reply = owned(xcb_intern_atom_reply(connection_,
        xcb_intern_atom(connection_, 0, static_cast<quint16>(latin.size()), latin.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_.insert(name, value);
    return value;
}

bool X11WindowSystem::isCompositing()
{
    const xcb_atom_t selection = atom(QStringLiteral("_NET_WM_CM_S%1").arg(screenNumber_));
    auto reply = owned(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

bool X11WindowSystem::isViewable(xcb_window_t window)
{
    if (window == XCB_NONE) {
        return false;
    }
    auto reply = owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t X11WindowSystem::activeClient()
{
    auto reply = owned(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, 0, root_, atom(QStringLiteral("_NET_ACTIVE_WINDOW")), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_NONE;
    }
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

SavedFocus X11WindowSystem::currentFocus()
{
    SavedFocus saved;
    auto reply = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // None and PointerRoot name no window.
    if (reply && reply->focus != XCB_NONE && reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        saved.window = reply->focus;
    }
    saved.activeClient = activeClient();
    return saved;
}

void X11WindowSystem::restoreFocus(const SavedFocus& focus)
{
    if (focus.activeClient != 0 && isViewable(focus.activeClient)) {
        // The window manager activates the client properly (raises, redraws
        // its frame as focused) when asked through EWMH.
        sendRootMessage(connection_, root_, focus.activeClient, atom(QStringLiteral("_NET_ACTIVE_WINDOW")),
            {kSourcePager, XCB_CURRENT_TIME, XCB_NONE});
    } else if (focus.window != 0 && isViewable(focus.window)) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, focus.window, XCB_CURRENT_TIME);
    } else {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    }
    xcb_flush(connection_);
}

void X11WindowSystem::showOnAllWorkspaces(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t desktop = atom(QStringLiteral("_NET_WM_DESKTOP"));
    // Read when the window is first mapped ...
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    // ... and asked for while it shows.
    if (window.isVisible()) {
        sendRootMessage(connection_, root_, id, desktop, {kAllDesktops, kSourcePager});
    }
    xcb_flush(connection_);
}

} // namespace brindo

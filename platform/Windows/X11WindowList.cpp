/*
 * Reads the windows on screen from the window manager's EWMH properties on the root and turns them
 * into WindowInfo records, front first. onScreenWindows first asks for the stacking list and the
 * active window. It then sends every per-window request for all clients before waiting for any
 * reply, so one read costs a few round trips rather than several per window. Replies are collected
 * top window first. Windows that are not viewable or are flagged hidden are dropped. Each kept
 * window gets its type, layer, pid, class, opacity and frame-inclusive bounds.
 */
#include "platform/Windows/X11WindowList.h"

#include <QCoreApplication>
#include <QRectF>

#include <algorithm>
#include <limits>

namespace brindo {

namespace {

// Waits for the reply to `cookie` through `fetch` and wraps it so it frees itself. An error reply
// is freed and dropped, so a failure reaches the caller only as a null reply.
template <typename Reply, typename Cookie, typename Fetch>
XcbReply<Reply> replyOf(xcb_connection_t* c, Cookie cookie, Fetch fetch)
{
    xcb_generic_error_t* error = nullptr;
    Reply* reply = fetch(c, cookie, &error);
    std::free(error);
    return xcbOwned(reply);
}

XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return replyOf<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
}

// The 32-bit items of a property reply of format 32.
std::vector<quint32> items32(const xcb_get_property_reply_t* reply)
{
    // A missing reply or any other format reads as an absent property, so callers need only check
    // for an empty vector.
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
    // The value length is in bytes. For example, a 12-byte value holds 3 items.
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<quint32>(data, data + count);
}

// The class part of WM_CLASS ("instance\0Class\0"), else the instance.
std::optional<QString> classOf(const xcb_get_property_reply_t* reply)
{
    // WM_CLASS is a string property, so only format 8 is read.
    if (reply == nullptr || reply->format != 8) {
        return std::nullopt;
    }
    const int length = xcb_get_property_value_length(reply);
    if (length <= 0) {
        return std::nullopt;
    }
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply)), length);
    // For example, "xterm\0XTerm\0" splits into "xterm", "XTerm" and "", giving "XTerm". "xterm\0"
    // alone splits into "xterm" and "", and the empty second part falls back to "xterm".
    const QList<QByteArray> parts = bytes.split('\0');
    if (parts.size() > 1 && !parts.at(1).isEmpty()) {
        return QString::fromLocal8Bit(parts.at(1));
    }
    if (!parts.isEmpty() && !parts.at(0).isEmpty()) {
        return QString::fromLocal8Bit(parts.at(0));
    }
    return std::nullopt;
}

// One client's pending requests, kept so that all requests for all clients are sent before any
// reply is awaited.
struct Cookies {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t opacity;
    xcb_get_property_cookie_t frame;
};

} // namespace

X11WindowList::X11WindowList(std::shared_ptr<X11Connection> connection, const Screens& screens)
    : connection_(std::move(connection))
    , screens_(screens)
{
    // Interns every atom used here in one round trip, so the atom() calls in onScreenWindows are
    // answered from the cache.
    connection_->preloadAtoms({"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS"});
}

qint64 X11WindowList::ownProcessId() const
{
    return QCoreApplication::applicationPid();
}

// Desktop and dock types decide the layer whatever the state flags say. Otherwise ABOVE wins when
// both ABOVE and BELOW are set.
int X11WindowList::layerOf(WindowType type, bool above, bool below)
{
    if (type == WindowType::desktop) {
        return WindowLayer::desktop;
    }
    if (type == WindowType::dock) {
        return WindowLayer::dock;
    }
    if (above) {
        return WindowLayer::floating;
    }
    if (below) {
        return WindowLayer::below;
    }
    return WindowLayer::normal;
}

std::optional<std::vector<WindowInfo>> X11WindowList::onScreenWindows()
{
    X11Connection& x = *connection_;
    // A dead connection gives nullopt ("cannot read"), not an empty list ("no windows").
    if (!x.isUsable()) {
        return std::nullopt;
    }
    xcb_connection_t* c = x.raw();
    // The length is in 32-bit units, so at most 4096 window ids are read.
    const auto stackingCookie = xcb_get_property(c, 0, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096);
    const auto activeCookie = xcb_get_property(c, 0, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    // Both requests are already sent, so these two waits share one round trip.
    const auto stacking = propertyReply(c, stackingCookie);
    const auto activeReply = propertyReply(c, activeCookie);
    // Waiting for replies can pull events into xcb's queue, where the socket notifier no longer
    // sees them.
    x.dispatchQueuedSoon();
    // Without the list there is no window manager to ask: unreadable.
    if (!stacking || stacking->type != XCB_ATOM_WINDOW) {
        return std::nullopt;
    }
    const std::vector<quint32> clients = items32(stacking.get());
    const std::vector<quint32> active = items32(activeReply.get());
    // XCB_NONE when the property is missing or empty.
    const xcb_window_t activeWindow = active.empty() ? XCB_NONE : active.front();

    std::vector<Cookies> cookies;
    cookies.reserve(clients.size());
    for (xcb_window_t w : clients) {
        cookies.push_back(Cookies{w,
            xcb_get_window_attributes(c, w),
            xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, x.root(), 0, 0),
            xcb_get_property(c, 0, w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            xcb_get_property(c, 0, w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
            xcb_get_property(c, 0, w, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
            xcb_get_property(c, 0, w, x.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4)});
    }

    const std::optional<Screen> main = screens_.mainScreen();
    // X reports device pixels, and the division below turns them into Qt's units. For example, x =
    // 3840 at scale 2 becomes 1920. A missing or non-positive factor counts as 1.
    const double scale = main && main->backingScaleFactor > 0 ? main->backingScaleFactor : 1.0;
    const std::vector<std::pair<xcb_atom_t, WindowType>> types{
        {x.atom("_NET_WM_WINDOW_TYPE_NORMAL"), WindowType::normal},
        {x.atom("_NET_WM_WINDOW_TYPE_DIALOG"), WindowType::dialog},
        {x.atom("_NET_WM_WINDOW_TYPE_UTILITY"), WindowType::utility},
        {x.atom("_NET_WM_WINDOW_TYPE_TOOLBAR"), WindowType::toolbar},
        {x.atom("_NET_WM_WINDOW_TYPE_SPLASH"), WindowType::splash},
        {x.atom("_NET_WM_WINDOW_TYPE_MENU"), WindowType::menu},
        {x.atom("_NET_WM_WINDOW_TYPE_DOCK"), WindowType::dock},
        {x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"), WindowType::desktop},
        {x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"), WindowType::notification},
    };

    // Stacking order is bottom to top; readers want the front first. xcb
    // keeps the replies until they are asked for, in any order.
    std::vector<WindowInfo> windows;
    for (auto cookie = cookies.rbegin(); cookie != cookies.rend(); ++cookie) {
        const Cookies& k = *cookie;
        // All nine replies are collected before any check, so a skipped window leaves none of its
        // replies waiting in xcb.
        const auto attributes = replyOf<xcb_get_window_attributes_reply_t>(c, k.attributes, xcb_get_window_attributes_reply);
        const auto geometry = replyOf<xcb_get_geometry_reply_t>(c, k.geometry, xcb_get_geometry_reply);
        const auto position = replyOf<xcb_translate_coordinates_reply_t>(c, k.position, xcb_translate_coordinates_reply);
        const auto pid = propertyReply(c, k.pid);
        const auto wmClass = propertyReply(c, k.wmClass);
        const auto state = propertyReply(c, k.state);
        const auto type = propertyReply(c, k.type);
        const auto opacity = propertyReply(c, k.opacity);
        const auto frame = propertyReply(c, k.frame);
        // Gone meanwhile, or not shown (another workspace, minimised).
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        WindowInfo info;
        info.id = k.window;
        bool above = false;
        bool below = false;
        bool hidden = false;
        // Each flag is compared against the cached atoms. A flag only ever sets these booleans,
        // never clears them.
        for (quint32 flag : items32(state.get())) {
            info.isFullScreen = info.isFullScreen || flag == x.atom("_NET_WM_STATE_FULLSCREEN");
            above = above || flag == x.atom("_NET_WM_STATE_ABOVE");
            below = below || flag == x.atom("_NET_WM_STATE_BELOW");
            hidden = hidden || flag == x.atom("_NET_WM_STATE_HIDDEN");
        }
        // A window the window manager marks hidden can still be mapped, so the map state above
        // does not catch it.
        if (hidden) {
            continue;
        }
        // The first type we know wins, as EWMH orders them by preference.
        for (quint32 candidate : items32(type.get())) {
            const auto known = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.first == candidate; });
            if (known != types.end()) {
                info.type = known->second;
                break;
            }
            info.type = WindowType::other;
        }
        info.layer = layerOf(info.type, above, below);
        if (const auto value = items32(pid.get()); !value.empty()) {
            info.pid = value.front();
        }
        info.ownerName = classOf(wmClass.get());
        if (const auto value = items32(opacity.get()); !value.empty()) {
            // The full 32-bit range maps to 0..1. For example, 0xFFFFFFFF gives 1.0, and half of
            // it gives about 0.5. Without the property, alpha keeps its default.
            info.alpha = double(value.front()) / double(std::numeric_limits<quint32>::max());
        }
        // Left, right, top, bottom: what the window manager draws around it.
        std::vector<quint32> extents = items32(frame.get());
        // Missing extents count as 0, so a window without _NET_FRAME_EXTENTS gets its client area
        // as its bounds.
        extents.resize(4, 0);
        // For example, a client at (100,50) sized 800x600 with extents 2,2,30,2 gives left 98, top
        // 20, width 804 and height 632.
        const double left = position->dst_x - double(extents[0]);
        const double top = position->dst_y - double(extents[2]);
        const double width = geometry->width + double(extents[0]) + double(extents[1]);
        const double height = geometry->height + double(extents[2]) + double(extents[3]);
        // The pixel rectangle is scaled to Qt's units first, then converted by Screens into the
        // program's own screen coordinates.
        info.bounds = screens_.fromQt(QRectF(left / scale, top / scale, width / scale, height / scale));
        info.isActive = k.window == activeWindow;
        windows.push_back(std::move(info));
    }
    // The reply waits in the loop may have queued more events, so they are handed out too.
    x.dispatchQueuedSoon();
    return windows;
}

} // namespace brindo

#include "platform/Panels/X11WindowSystem.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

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

// Sends `image` (premultiplied, 32 bits a pixel) into `drawable` at (x, y),
// in as many requests as the server's request size asks for.
void putImage(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, quint8 depth, const QImage& image,
    int x, int y)
{
    const auto width = static_cast<quint16>(image.width());
    const auto stride = static_cast<quint32>(image.bytesPerLine());
    const quint32 maxData = xcb_get_maximum_request_length(c) * 4 - sizeof(xcb_put_image_request_t);
    const int rowsPerPut = std::max(1, static_cast<int>(maxData / stride));
    for (int row = 0; row < image.height(); row += rowsPerPut) {
        const int rows = std::min(rowsPerPut, image.height() - row);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, width, static_cast<quint16>(rows),
            static_cast<qint16>(x), static_cast<qint16>(y + row), 0, depth, static_cast<quint32>(rows) * stride,
            image.constScanLine(row));
    }
}

} // namespace

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, xcb_window_t root, int screenNumber)
    : connection_(connection)
    , root_(root)
    , screenNumber_(screenNumber)
{
}

X11WindowSystem::~X11WindowSystem()
{
    if (filtering_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11WindowSystem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_EXPOSE) {
        return false;
    }
    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
    const auto found = filled_.find(expose->window);
    if (found == filled_.end()) {
        return false;
    }
    Filled& filled = *found;
    // A window gone, or made anew: the number is no longer a filled window's.
    if (!filled.window || static_cast<xcb_window_t>(filled.window->internalWinId()) != expose->window) {
        filled_.erase(found);
        return false;
    }
    // The event names the last request of ours the server had read: one
    // exposed before the parts of a mapping went in needs nothing more.
    const bool drawnAlready = filled.drawnBefore
        && static_cast<qint32>(event->full_sequence - *filled.drawnBefore) < 0;
    if (!drawnAlready) {
        filled.pending += QRect(expose->x, expose->y, expose->width, expose->height);
    }
    // The last of a run: one report for all of it.
    if (expose->count == 0 && !filled.pending.isEmpty()) {
        const QRegion exposed = std::exchange(filled.pending, QRegion());
        if (filled.exposed) {
            const qreal ratio = filled.window->devicePixelRatioF();
            QRegion area;
            for (const QRect& rect : exposed) {
                area += QRectF(QPointF(rect.topLeft()) / ratio, QSizeF(rect.size()) / ratio).toAlignedRect();
            }
            filled.exposed(area);
        }
    }
    // The toolkit never paints a filled window: its exposures are ours alone.
    return true;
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

bool X11WindowSystem::giveFocus(QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    auto attributes =
        owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr));
    // A managed window is activated by its window manager, and an unmapped
    // one cannot take the focus.
    if (!attributes || attributes->override_redirect == 0 || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    auto focus = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus && focus->focus == id;
}

bool X11WindowSystem::hasFocus(const QWidget& window)
{
    auto focus = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus && focus->focus == static_cast<xcb_window_t>(window.winId());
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

std::vector<bool> X11WindowSystem::present(const std::vector<Presentation>& windows)
{
    // A window on its way: its picture already in a pixmap on the server.
    struct Ready {
        QWindow* handle;
        xcb_window_t id;
        QPoint to;
        quint16 width;
        quint16 height;
        QRegion shape;
        xcb_pixmap_t pixmap;
        xcb_gcontext_t gc;
    };
    std::vector<bool> done(windows.size(), false);
    std::vector<Ready> ready;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Presentation& p = windows[i];
        QWindow* handle = p.window != nullptr ? p.window->windowHandle() : nullptr;
        // A window the window manager keeps goes where the manager puts it, in a
        // frame of its own.
        if (handle == nullptr || !p.window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)
            || p.geometry.isEmpty() || p.picture.isNull()) {
            continue;
        }
        // The toolkit places a window by its screen's scale: only within one
        // screen is a change of place the same number of device pixels wherever
        // the window is.
        QScreen* now = handle->screen();
        if (now == nullptr || QGuiApplication::screenAt(p.geometry.center()) != now) {
            continue;
        }
        const qreal ratio = handle->devicePixelRatio();
        const QSize size(qRound(p.geometry.width() * ratio), qRound(p.geometry.height() * ratio));
        if (p.picture.size() != size) {
            continue;
        }
        const auto id = static_cast<xcb_window_t>(p.window->winId());
        // Where the server has the window: the toolkit's place for it in device pixels.
        auto placed = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr));
        // 32 bits a pixel, blue first, as the premultiplied picture is laid out.
        if (!placed || (placed->depth != 24 && placed->depth != 32)) {
            continue;
        }
        const quint8 depth = placed->depth;
        const QRect before = handle->geometry();
        const QPoint to(placed->x + qRound((p.geometry.x() - before.x()) * ratio),
            placed->y + qRound((p.geometry.y() - before.y()) * ratio));

        const QImage image = p.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto width = static_cast<quint16>(image.width());
        const auto height = static_cast<quint16>(image.height());

        // First the picture goes to the server, into a pixmap nobody sees.
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, depth, pixmap, id, width, height);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        const quint32 noExposures = 0;
        xcb_create_gc(connection_, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        putImage(connection_, pixmap, gc, depth, image, 0, 0);
        ready.push_back({handle, id, to, width, height, p.shape, pixmap, gc});
        done[i] = true;
    }
    if (ready.empty()) {
        return done;
    }
    xcb_flush(connection_);

    // Then every move, cut and picture in one short write, with the server
    // to ourselves: a compositing manager draws the screen from the windows
    // only after all of them, as the server does without one.
    const xcb_atom_t opacityAtom
        = ready.size() > 1 ? atom(QStringLiteral("_NET_WM_WINDOW_OPACITY")) : xcb_atom_t(XCB_ATOM_NONE);
    xcb_grab_server(connection_);
    if (opacityAtom != XCB_ATOM_NONE) {
        // The server tells of each change as it makes it, and a compositing
        // manager draws once it has heard all that has come so far: it could
        // draw with the first of the windows moved and the others not yet.
        // So it first hears that one window's opacity was set (to what it
        // is): it asks for the new value and waits for the answer, which
        // comes once the server is no longer ours, and by then it has heard
        // of every change.
        const quint32 opacity = quint32(qRound64(qBound(qreal(0), ready.front().handle->opacity(), qreal(1)) * 0xffffffff));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, ready.front().id,
            opacityAtom, XCB_ATOM_CARDINAL, 32, 1, &opacity);
    }
    for (const Ready& r : ready) {
        const quint32 values[] = {static_cast<quint32>(r.to.x()), static_cast<quint32>(r.to.y()), r.width, r.height};
        xcb_configure_window(connection_, r.id,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        // The toolkit sends the cut on this same connection, behind the move,
        // scaled to device pixels as it does for its own cuts.
        if (r.handle->mask() != r.shape) {
            r.handle->setMask(r.shape);
        }
        xcb_copy_area(connection_, r.pixmap, r.id, r.gc, 0, 0, 0, 0, r.width, r.height);
    }
    xcb_ungrab_server(connection_);
    for (const Ready& r : ready) {
        xcb_free_gc(connection_, r.gc);
        xcb_free_pixmap(connection_, r.pixmap);
    }
    xcb_flush(connection_);
    return done;
}

quint8 X11WindowSystem::pictureDepth(xcb_window_t window)
{
    const auto known = depths_.constFind(window);
    if (known != depths_.cend()) {
        return *known;
    }
    auto placed = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    const quint8 depth = placed && (placed->depth == 24 || placed->depth == 32) ? placed->depth : 0;
    depths_.insert(window, depth);
    return depth;
}

void X11WindowSystem::fillWith(QWidget& window, const QColor& colour, std::function<void(const QRegion&)> exposed)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const quint8 depth = pictureDepth(id);
    if (depth == 0) {
        return;
    }
    filled_.insert(id, Filled{&window, std::move(exposed), std::nullopt, QRegion()});
    if (!filtering_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
    // The window's background pixel: the colour as a premultiplied pixel of
    // the window's own layout, as the toolkit would have painted it. The
    // server paints it into every area it maps or exposes.
    quint32 pixel = qPremultiply(colour.rgba());
    if (depth == 24) {
        pixel &= 0xFFFFFF;
    }
    xcb_change_window_attributes(connection_, id, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection_);
}

void X11WindowSystem::put(xcb_window_t window, quint8 depth, const std::vector<Part>& parts)
{
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const quint32 noExposures = 0;
    xcb_create_gc(connection_, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    for (const Part& part : parts) {
        if (!part.picture.isNull()) {
            putImage(connection_, window, gc, depth, part.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                part.at.x(), part.at.y());
        }
    }
    xcb_free_gc(connection_, gc);
}

bool X11WindowSystem::draw(QWidget& window, const std::vector<Part>& parts)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const quint8 depth = pictureDepth(id);
    if (depth == 0) {
        return false;
    }
    put(id, depth, parts);
    // One write: the server draws them all before it turns to anyone else.
    xcb_flush(connection_);
    return true;
}

void X11WindowSystem::flush()
{
    xcb_flush(connection_);
}

void X11WindowSystem::showDrawn(QWidget& window, const std::vector<Part>& parts, const std::function<void()>& show)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const quint8 depth = pictureDepth(id);
    // The toolkit maps the window on this same connection, between the
    // grab and the parts: with the server to ourselves, a compositing
    // manager, or the server without one, draws the window only after both.
    xcb_grab_server(connection_);
    show();
    if (depth != 0) {
        put(id, depth, parts);
    }
    const xcb_void_cookie_t ungrab = xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    // The mapping's own exposures come before this in the server's order,
    // and the parts cover them.
    const auto filled = filled_.find(id);
    if (filled != filled_.end() && depth != 0) {
        filled->drawnBefore = ungrab.sequence;
        filled->pending = QRegion();
    }
}

} // namespace brindo

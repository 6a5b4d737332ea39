/*
 * Owns a second xcb connection to the display Qt uses, along with its root window, an atom cache
 * and a list of event handlers. open() connects and finds the root of the chosen screen. A socket
 * notifier on the connection's descriptor calls dispatch(true) when data arrives.
 * dispatchQueuedSoon() schedules dispatch(false) for events that reply waits pulled into xcb's
 * queue. Each event goes to every live handler, and handlers whose owners let them go are pruned
 * after each dispatch. It also provides two XInput 2 helpers.
 */
#include "platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/xinput.h>

#include <cstring>

namespace brindo {

// Returns 0 when the extension is absent, when the version query fails, or when the server is
// below 2.`minor`. For example, a server at 2.1 asked for minor 2 gives 0.
uint8_t rawInputOpcode(xcb_connection_t* connection, uint16_t minor)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) {
        return 0;
    }
    auto version = xcbOwned(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    const bool enough = version
        && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= minor));
    return enough ? extension->major_opcode : 0;
}

void selectRawInput(xcb_connection_t* connection, xcb_window_t root, uint32_t bits)
{
    // The one-word mask sits directly after the header, where the request reads it. mask_len
    // counts 32-bit words.
    struct {
        xcb_input_event_mask_t head;
        quint32 bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = bits;
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    // Flushing sends the selection now instead of leaving it buffered until the next request.
    xcb_flush(connection);
}

std::shared_ptr<X11Connection> X11Connection::open()
{
    // Under offscreen there is no display to share, whatever DISPLAY says.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen named by DISPLAY. If the server has fewer screens, rem reaches 0 and no
    // connection is returned.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The constructor is private, so the shared_ptr is built from a plain new.
    return std::shared_ptr<X11Connection>(new X11Connection(connection, it.data->root));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection)
    , root_(root)
    , notifier_(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read))
{
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(true); });
}

X11Connection::~X11Connection()
{
    // The notifier goes first, so it never watches a descriptor that xcb_disconnect has closed.
    notifier_.reset();
    xcb_disconnect(connection_);
}

bool X11Connection::isUsable() const
{
    return xcb_connection_has_error(connection_) == 0;
}

xcb_atom_t X11Connection::atom(const char* name)
{
    const QByteArray key(name);
    const auto found = atoms_.constFind(key);
    if (found != atoms_.cend()) {
        return *found;
    }
    // A failed lookup is not cached, so the next call for that name asks the server again.
    auto reply = xcbOwned(xcb_intern_atom_reply(connection_,
        xcb_intern_atom(connection_, 0, static_cast<quint16>(key.size()), key.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (reply) {
        atoms_.insert(key, value);
    }
    return value;
}

void X11Connection::preloadAtoms(std::initializer_list<const char*> names)
{
    std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> cookies;
    // Every missing atom's request is sent before any reply is awaited, so the whole set costs one
    // round trip.
    for (const char* name : names) {
        const QByteArray key(name);
        if (!atoms_.contains(key)) {
            cookies.emplace_back(key, xcb_intern_atom(connection_, 0, static_cast<quint16>(key.size()), key.constData()));
        }
    }
    for (auto& [key, cookie] : cookies) {
        auto reply = xcbOwned(xcb_intern_atom_reply(connection_, cookie, nullptr));
        if (reply) {
            atoms_.insert(key, reply->atom);
        }
    }
}

Subscription X11Connection::addHandler(Handler handler)
{
    auto shared = std::make_shared<Handler>(std::move(handler));
    handlers_.push_back(shared);
    return Subscription(shared);
}

void X11Connection::dispatchQueuedSoon()
{
    // Repeated calls in one turn share a single scheduled dispatch.
    if (dispatchPending_) {
        return;
    }
    dispatchPending_ = true;
    QPointer<X11Connection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->dispatch(false);
        }
    });
}

void X11Connection::dispatch(bool readSocket)
{
    // Cleared first, so a dispatch the socket notifier started also lets the next
    // dispatchQueuedSoon schedule again.
    dispatchPending_ = false;
    if (!isUsable()) {
        // The server is gone: stop listening rather than spin on a dead socket.
        notifier_->setEnabled(false);
        return;
    }
    while (true) {
        // Neither call blocks. With readSocket false, only events already in xcb's queue are
        // handed out.
        xcb_generic_event_t* raw = readSocket ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_);
        if (raw == nullptr) {
            break;
        }
        auto event = xcbOwned(raw);
        // Copy the list: a handler may subscribe or unsubscribe.
        const auto handlers = handlers_;
        for (const auto& weak : handlers) {
            if (auto handler = weak.lock()) {
                (*handler)(*event);
            }
        }
    }
    // Handlers whose owners released them are dropped here, after the loop, rather than while the
    // copy is in use.
    std::erase_if(handlers_, [](const std::weak_ptr<Handler>& weak) { return weak.expired(); });
}

} // namespace brindo

/*
 * Turns X property changes into the coarse signals windowsChanged, workspaceChanged and
 * activeWindowChanged. The constructor selects property changes on the root over the dedicated
 * connection and registers handle() as an event handler. It then starts following the active
 * window, whose own property changes are selected too. handle() maps root atoms, and the followed
 * window's _NET_WM_STATE, to Change bits. report() merges the bits in pending_ and emits them once
 * on the next event-loop turn.
 */
#include "platform/Windows/X11WorkspaceNotifications.h"

#include <QPointer>
#include <QTimer>

namespace brindo {

namespace {
// The response type without the "sent by another client" bit.
constexpr quint8 kTypeMask = 0x7f;
} // namespace

X11WorkspaceNotifications::X11WorkspaceNotifications(std::shared_ptr<X11Connection> connection, QObject* parent)
    : WorkspaceNotifications(parent)
    , connection_(std::move(connection))
{
    connection_->preloadAtoms({"_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST", "_NET_WM_STATE"});
    // Our own selection on our own connection: other clients' masks, Qt's
    // included, are untouched.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This sets the root's event mask for this connection only.
    xcb_change_window_attributes(connection_->raw(), connection_->root(), XCB_CW_EVENT_MASK, &mask);
    // The connection keeps only a weak pointer to the handler, so handle() stops being called once
    // this object's subscription is gone.
    subscription_ = connection_->addHandler([this](const xcb_generic_event_t& event) { handle(event); });
    followActiveWindow();
    xcb_flush(connection_->raw());
}

X11WorkspaceNotifications::~X11WorkspaceNotifications()
{
    // Clears only this connection's selection on the followed window. It is skipped when the
    // server is gone, since requests could no longer be sent.
    if (followed_ != XCB_NONE && connection_->isUsable()) {
        const quint32 none = 0;
        xcb_change_window_attributes(connection_->raw(), followed_, XCB_CW_EVENT_MASK, &none);
        xcb_flush(connection_->raw());
    }
}

void X11WorkspaceNotifications::followActiveWindow()
{
    X11Connection& x = *connection_;
    xcb_connection_t* c = x.raw();
    auto reply = xcbOwned(xcb_get_property_reply(c,
        xcb_get_property(c, 0, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    xcb_window_t active = XCB_NONE;
    // Requiring at least 4 bytes ensures one full window id is present before it is read.
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply.get()) >= 4) {
        active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }
    x.dispatchQueuedSoon();
    // Errors for a window that is already gone come back as events, which
    // handle() ignores. The same id is selected again all the same: X reuses
    // the ids of closed windows, and a new window never had our mask.
    if (followed_ != XCB_NONE && followed_ != active) {
        const quint32 none = 0;
        xcb_change_window_attributes(c, followed_, XCB_CW_EVENT_MASK, &none);
    }
    followed_ = active;
    if (followed_ != XCB_NONE) {
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, followed_, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(c);
}

void X11WorkspaceNotifications::handle(const xcb_generic_event_t& event)
{
    // Events other than property changes, including errors, are ignored here.
    if ((event.response_type & kTypeMask) != XCB_PROPERTY_NOTIFY) {
        return;
    }
    const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    X11Connection& x = *connection_;
    if (property.window == x.root()) {
        if (property.atom == x.atom("_NET_ACTIVE_WINDOW")) {
            // Following the new active window first means its _NET_WM_STATE changes are heard from
            // now on.
            followActiveWindow();
            report(active);
        } else if (property.atom == x.atom("_NET_CURRENT_DESKTOP")) {
            report(workspace);
        } else if (property.atom == x.atom("_NET_CLIENT_LIST")) {
            report(windows);
        }
    } else if (property.window == followed_ && property.atom == x.atom("_NET_WM_STATE")) {
        report(active);
    }
}

void X11WorkspaceNotifications::report(Change change)
{
    // For example, `active` then `windows` in one turn leave pending_ at 5 with one timer. That
    // single turn emits windowsChanged, then activeWindowChanged.
    const bool scheduled = pending_ != 0;
    pending_ |= change;
    if (scheduled) {
        return;
    }
    QPointer<X11WorkspaceNotifications> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        // pending_ is cleared before emitting, so a report made from a connected slot schedules a
        // fresh turn instead of being lost.
        const int changes = std::exchange(self->pending_, 0);
        if (changes & windows) {
            emit self->windowsChanged();
        }
        if (changes & workspace) {
            emit self->workspaceChanged();
        }
        if (changes & active) {
            emit self->activeWindowChanged();
        }
    });
}

} // namespace brindo

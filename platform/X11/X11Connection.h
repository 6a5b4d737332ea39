#pragma once

#include "platform/Observation/Observation.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace brindo {

// An xcb reply that frees itself.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> xcbOwned(Reply* reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

// XInput 2's major opcode when the server speaks version 2.`minor` or later
// to `connection` (2.2 is asked for); 0 without it.
uint8_t rawInputOpcode(xcb_connection_t* connection, uint16_t minor);
// Selects XInput 2's raw events in `bits` (XCB_INPUT_XI_EVENT_MASK_RAW_…) of
// every master device on `root`; with none, no more of them come.
void selectRawInput(xcb_connection_t* connection, xcb_window_t root, uint32_t bits);

// The watchers' own connection to the X server, apart from Qt's so that
// what we select on the root (property changes, raw input) never changes
// what Qt receives and nothing of ours is swallowed. Events are read when
// the socket has data; each one is shown to every handler.
class X11Connection final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects to the display Qt uses when Qt runs on xcb; none otherwise or
    // when the server cannot be reached.
    static std::shared_ptr<X11Connection> open();

    ~X11Connection() override;

    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // False once the server has gone away.
    bool isUsable() const;

    // The atom of a name, asked once and remembered; XCB_ATOM_NONE on failure.
    xcb_atom_t atom(const char* name);
    // Asks for several atoms in one round trip and remembers them.
    void preloadAtoms(std::initializer_list<const char*> names);

    Subscription addHandler(Handler handler);

    // Replies waited for read any events that came with them into xcb's
    // queue, where the socket notifier no longer sees them: call this after
    // synchronous requests to hand them out on the next turn.
    void dispatchQueuedSoon();
    // Reads and hands out every event that has arrived, now.
    void dispatchNow() { dispatch(true); }

private:
    X11Connection(xcb_connection_t* connection, xcb_window_t root);
    void dispatch(bool readSocket);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<QByteArray, xcb_atom_t> atoms_;
    std::vector<std::weak_ptr<Handler>> handlers_;
    bool dispatchPending_ = false;
};

} // namespace brindo

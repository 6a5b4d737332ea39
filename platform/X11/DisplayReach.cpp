/*
 * Opens an xcb connection to a display name and closes it at once, just to learn whether that
 * display can be reached. The connection's error code is turned into a sentence for the user.
 */
#include "platform/X11/DisplayReach.h"

#include <xcb/xcb.h>

namespace brindo {

std::optional<QString> unreachableDisplayReason(const QByteArray& name)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.constData(), &screen);
    // A null connection is treated like a general connection error.
    const int error = connection != nullptr ? xcb_connection_has_error(connection) : XCB_CONN_ERROR;
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
    switch (error) {
    case 0:
        return std::nullopt;
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("that is not the name of a display, such as :0");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("that X server has no such screen");
    // Every other error, such as a refused or failed connection, shares this answer.
    default:
        return QStringLiteral("no X server answers there, or it does not let this user in");
    }
}

} // namespace brindo

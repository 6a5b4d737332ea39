/*
 * Turns the start-at-login entry on or off through a service, logging any registration error.
 */
#include "app/App/LoginItem.h"

#include "app/App/Log.h"

#include <QCoreApplication>

namespace brindo {

void LoginItem::setEnabled(bool on, LoginItemService& service)
{
    try {
        if (on) {
            service.registerItem();
        } else {
            service.unregisterItem();
        }
    } catch (const LoginItemError& error) {
        Log::app().error(QStringLiteral("Could not %1 open at login: %2")
                             .arg(on ? QStringLiteral("turn on") : QStringLiteral("turn off"), error.description()));
    }
}

void LoginItem::setEnabled(bool on)
{
    setEnabled(on, system());
}

LoginItemService& LoginItem::system()
{
    // Built on the first call, so every call uses the same entry for this executable.
    static XdgAutostart service(Log::identifier(), QStringLiteral("brindo"), QCoreApplication::applicationFilePath());
    return service;
}

} // namespace brindo

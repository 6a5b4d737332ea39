/*
 * Passes each URL to QDesktopServices and returns whether it succeeded.
 */
#include "platform/Urls/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace brindo {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace brindo

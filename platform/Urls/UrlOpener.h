#pragma once

#include <QUrl>

namespace brindo {

// Hands a URL to the desktop: a web page to the browser, a mailto: URL to
// the mail program.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns whether the desktop took it; callers may ignore that.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace brindo

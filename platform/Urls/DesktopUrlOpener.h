#pragma once

#include "platform/Urls/UrlOpener.h"

namespace brindo {

// Opens URLs through QDesktopServices (xdg-open and the desktop's portals).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace brindo

#pragma once

#include "platform/Urls/UrlOpener.h"

#include <vector>

namespace brindo {

// Remembers the URLs it was asked to open and answers `result`.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return result;
    }

    std::vector<QUrl> opened;
    bool result = true;
};

} // namespace brindo

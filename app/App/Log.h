#pragma once

#include "platform/Log/Logger.h"

#include <QString>

#include <memory>

namespace brindo {

// The application's one logger: every diagnostic line of brindo goes through
// Log::app(), to the journal under the app identifier with category "app".
class Log {
public:
    // The identifier the journal, the autostart entry and the installed
    // app-info file share: the build's BRINDO_APP_IDENTIFIER.
    static const QString& identifier();
    static const QString& category();

    // Made on first use and kept for the run.
    static Logger& app();
    // Tests put a FakeLogger in its place; nullptr returns to the journal.
    static void setApp(std::shared_ptr<Logger> logger);

    Log() = delete;
};

} // namespace brindo

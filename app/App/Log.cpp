/*
 * Holds the process-wide logger behind a mutex. app makes a journal logger on first use, and
 * setApp swaps in another logger or clears the slot.
 */
#include "app/App/Log.h"

#include "app/App/AppIdentifier.h"

#include <mutex>

namespace brindo {

namespace {

std::mutex& loggerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Logger>& installed()
{
    static std::shared_ptr<Logger> logger;
    return logger;
}

} // namespace

const QString& Log::identifier()
{
    static const QString value = QStringLiteral(BRINDO_APP_IDENTIFIER);
    return value;
}

const QString& Log::category()
{
    static const QString value = QStringLiteral("app");
    return value;
}

Logger& Log::app()
{
    const std::lock_guard lock(loggerMutex());
    std::shared_ptr<Logger>& logger = installed();
    // An empty slot, at first use or after setApp(nullptr), gets a fresh journal logger here.
    if (!logger) {
        logger = std::make_shared<JournalLogger>(identifier(), category());
    }
    return *logger;
}

void Log::setApp(std::shared_ptr<Logger> logger)
{
    const std::lock_guard lock(loggerMutex());
    installed() = std::move(logger);
}

} // namespace brindo

/*
 * Writes diagnostic lines to the systemd journal when built with it and its socket is writable.
 * Otherwise, or when a send fails, it writes to standard error as "identifier [category] level:
 * message". Each level maps to a syslog priority and to a lowercase name.
 */
#include "platform/Log/Logger.h"

#include <QByteArray>

#include <cstdio>
#include <syslog.h>
#include <unistd.h>

#ifdef BRINDO_HAVE_JOURNAL
#include <systemd/sd-journal.h>
#endif

namespace brindo {

namespace {

#ifdef BRINDO_HAVE_JOURNAL
// sd_journal_send reports success when the journal's socket is missing, so a
// line would vanish: look for the socket instead.
bool journalReachable()
{
    // Checked once per process; a socket that appears or disappears later is not noticed.
    static const bool reachable = ::access("/run/systemd/journal/socket", W_OK) == 0;
    return reachable;
}
#endif

} // namespace

int journalPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::error:
        return LOG_ERR;
    case LogLevel::fault:
        return LOG_CRIT;
    }
    // Reached only for a value outside the enum, which falls back to info.
    return LOG_INFO;
}

QString toString(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::fault:
        return QStringLiteral("fault");
    }
    // For a value outside the enum the name is empty.
    return {};
}

JournalLogger::JournalLogger(QString identifier, QString category)
    : identifier_(std::move(identifier))
    , category_(std::move(category))
{
}

QString JournalLogger::stderrLine(const QString& identifier, const QString& category, LogLevel level,
    const QString& message)
{
    // For example ("app", "feed", error, "x") gives "app [feed] error: x" followed by a newline.
    return QStringLiteral("%1 [%2] %3: %4\n").arg(identifier, category, toString(level), message);
}

void JournalLogger::write(LogLevel level, const QString& message)
{
#ifdef BRINDO_HAVE_JOURNAL
    if (journalReachable()) {
        const QByteArray text = message.toUtf8();
        const QByteArray identifier = identifier_.toUtf8();
        const QByteArray category = category_.toUtf8();
        // Every value goes through "%s": a message is never a format.
        const int sent = sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", journalPriority(level),
            "SYSLOG_IDENTIFIER=%s", identifier.constData(), "CATEGORY=%s", category.constData(), nullptr);
        // A negative return means the send failed; the line then falls through to standard error
        // instead of being lost.
        if (sent >= 0) {
            return;
        }
    }
#endif
    const QByteArray line = stderrLine(identifier_, category_, level, message).toUtf8();
    // Written as raw bytes with an explicit length and flushed at once, so the line is out even if
    // the process ends soon after.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace brindo

/*
 * isDue returns false at the first failing gate; the one-argument line forwards to the template
 * with Qt's global generator.
 */
#include "core/CheckIn.h"

namespace brindo::CheckIn {

bool isDue(double secondsSinceTyping,
    double secondsSincePointer,
    const std::optional<QDateTime>& lastCheckIn,
    bool hasTasks,
    const QDateTime& now,
    const Timing& timing)
{
    if (!hasTasks) {
        return false;
    }
    // Written so that a NaN fails each test.
    if (!(secondsSinceTyping >= timing.quietTyping)) {
        return false;
    }
    if (!(secondsSincePointer < timing.recentPointer)) {
        return false;
    }
    // Returning here keeps msecsTo below from ever seeing a future or invalid time.
    if (!lastCheckIn || !lastCheckIn->isValid() || *lastCheckIn > now) {
        return true;
    }
    // For example, 3,600,500 ms becomes 3600.5 s, which meets the standard 3600 s cool-down.
    const double sinceLast = static_cast<double>(lastCheckIn->msecsTo(now)) / 1000.0;
    return sinceLast >= timing.cooldown;
}

QStringList linesAfter(const std::optional<QString>& previous)
{
    QStringList candidates;
    for (const QString& text : lines) {
        // An absent or unknown previous removes nothing.
        if (!previous || text != *previous) {
            candidates.append(text);
        }
    }
    return candidates;
}

QString line(const std::optional<QString>& previous)
{
    return line(previous, *QRandomGenerator::global());
}

} // namespace brindo::CheckIn

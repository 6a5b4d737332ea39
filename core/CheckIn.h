#pragma once

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <random>

namespace brindo {

// When the character speaks an idle check-in, and what it says. Holds no state:
// the check-in controller measures the idle times and remembers the last
// check-in and line.
namespace CheckIn {

// The check-in thresholds, in seconds.
struct Timing {
    // How long the keyboard must have been quiet.
    double quietTyping = 300;
    // How recently the pointer must have been used.
    double recentPointer = 60;
    // The least time between two check-ins.
    double cooldown = 3600;

    static const Timing standard;

    bool operator==(const Timing&) const = default;
};

inline const Timing Timing::standard{300, 60, 3600};

inline const QStringList lines{
    QStringLiteral("keep locking in!"),
    QStringLiteral("you got this :)"),
    QStringLiteral("lock in lock in!!"),
    QStringLiteral("u better still be working :p"),
    QStringLiteral("still locked in?"),
    QStringLiteral("reminder to stay focused <3"),
};

// Said once, after the very first check-in.
inline const QString firstTimeFollowUp = QStringLiteral("btw, you can turn my nudges off in settings");

// How long a check-in line (and the follow-up) stays on screen.
inline constexpr double lineSeconds = 4.5;

// Due when there is a current task, the keyboard has been quiet long enough,
// the pointer was used recently and the cool-down since the last check-in
// has passed. A last check-in in the future (the clock was wrong then) or an
// invalid one counts as none, so a bad record cannot silence check-ins.
bool isDue(double secondsSinceTyping,
    double secondsSincePointer,
    const std::optional<QDateTime>& lastCheckIn,
    bool hasTasks,
    const QDateTime& now,
    const Timing& timing = Timing::standard);

// The lines that may follow `previous`: all of them but that one, in order.
QStringList linesAfter(const std::optional<QString>& previous);

// A line other than `previous`, picked uniformly with `generator`, whose state
// advances, so that tests can fix the choice.
template <std::uniform_random_bit_generator Generator>
QString line(const std::optional<QString>& previous, Generator& generator)
{
    const QStringList candidates = linesAfter(previous);
    if (candidates.isEmpty()) {
        return lines.first();
    }
    std::uniform_int_distribution<qsizetype> pick(0, candidates.size() - 1);
    return candidates.at(pick(generator));
}

// A line other than `previous`, picked with the system's generator.
QString line(const std::optional<QString>& previous);

} // namespace CheckIn

} // namespace brindo

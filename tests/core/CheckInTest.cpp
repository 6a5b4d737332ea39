/*
 * Checks when a check-in prompt is due and which line it says. isDue takes seconds since the last
 * keystroke, seconds since the last pointer movement, the optional time of the last check-in,
 * whether a task is current, the present instant and a Timing. The cases pin down which bounds are
 * inclusive and how missing, future or non-numeric inputs count. line picks from CheckIn::lines,
 * with a supplied or an internal generator, and must not return the line it is given.
 */
#include "core/CheckIn.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace brindo;

namespace {

// A fixed present instant, so every case measures its gaps from the same point.
const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-10T15:00:00.000Z"), Qt::ISODateWithMs);

QDateTime secondsBeforeNow(double seconds)
{
    // Rounds to whole milliseconds, the unit QDateTime steps in, so 3599.999 s becomes exactly
    // 3599999 ms, one millisecond short of the hour.
    return now.addMSecs(-static_cast<qint64>(std::llround(seconds * 1000)));
}

} // namespace

TEST(CheckIn, isDueOnlyPastEveryThresholdWithACurrentTask)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double sinceTyping;
        double sincePointer;
        std::optional<QDateTime> last;
        bool hasTasks;
        bool due;
    };
    // Under the standard timing, typing must be at least 300 s back, the pointer less than 60 s
    // back, and the last check-in at least 3600 s back or absent. So 299.9 s of quiet or a pointer
    // at exactly 60 s is not due, while an hour to the millisecond is. A NaN in either gap is
    // never due.
    const Case cases[] = {
        {"quiet 300 s, pointer 59 s, never checked in", 300, 59, std::nullopt, true, true},
        {"typed 299.9 s ago", 299.9, 59, std::nullopt, true, false},
        {"pointer exactly 60 s ago", 300, 60, std::nullopt, true, false},
        {"pointer just now", 300, 0, std::nullopt, true, true},
        {"no current task", 100000, 0, std::nullopt, false, false},
        {"last check-in exactly an hour ago", 300, 0, secondsBeforeNow(3600), true, true},
        {"last check-in 3599 s ago", 300, 0, secondsBeforeNow(3599), true, false},
        {"last check-in 3599.999 s ago", 300, 0, secondsBeforeNow(3599.999), true, false},
        {"last check-in a day ago", 300, 0, secondsBeforeNow(86400), true, true},
        {"last check-in a day ago, no current task", 300, 0, secondsBeforeNow(86400), false, false},
        {"typing time not a number", nan, 0, std::nullopt, true, false},
        {"pointer time not a number", 300, nan, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckIn::isDue(c.sinceTyping, c.sincePointer, c.last, c.hasTasks, now, CheckIn::Timing::standard), c.due)
            << c.what;
    }
}

TEST(CheckIn, aLastCheckInInTheFutureCountsAsNone)
{
    // Stored while the clock was wrong: it must not hold check-ins off for years.
    for (qint64 ahead : {1LL, 3600LL, 86400LL * 365 * 3}) {
        EXPECT_TRUE(CheckIn::isDue(300, 0, now.addSecs(ahead), true, now)) << ahead;
    }
    // A future check-in only drops the spacing bound; no current task, or typing under 300 s,
    // still keeps it from being due.
    EXPECT_FALSE(CheckIn::isDue(300, 0, now.addSecs(86400), false, now));
    EXPECT_FALSE(CheckIn::isDue(299, 0, now.addSecs(86400), true, now));
}

TEST(CheckIn, anInvalidLastCheckInCountsAsNone)
{
    EXPECT_TRUE(CheckIn::isDue(300, 0, QDateTime(), true, now));
}

TEST(CheckIn, followsTheTimingItIsGiven)
{
    // Fields run typing quiet, pointer recency, check-in spacing, so here due needs typing at
    // least 10 s back, pointer under 5 s and a last check-in at least 20 s ago.
    const CheckIn::Timing quick{10, 5, 20};
    EXPECT_TRUE(CheckIn::isDue(10, 4.9, secondsBeforeNow(20), true, now, quick));
    EXPECT_FALSE(CheckIn::isDue(9.9, 4.9, std::nullopt, true, now, quick));
    EXPECT_FALSE(CheckIn::isDue(10, 5, std::nullopt, true, now, quick));
    EXPECT_FALSE(CheckIn::isDue(10, 0, secondsBeforeNow(19), true, now, quick));
}

TEST(CheckIn, timingsWithTheSameNumbersAreEqual)
{
    EXPECT_EQ((CheckIn::Timing{300, 60, 3600}), CheckIn::Timing::standard);
    // Timing{} is the standard timing, so a default-constructed Timing compares equal to
    // Timing::standard.
    EXPECT_EQ(CheckIn::Timing{}, CheckIn::Timing::standard);
    EXPECT_NE((CheckIn::Timing{300, 60, 3599}), CheckIn::Timing::standard);
}

TEST(CheckIn, neverSaysTheSameLineTwiceInARow)
{
    std::mt19937 generator(7);
    for (const QString& previous : CheckIn::lines) {
        std::set<QString> seen;
        // The fixed seed makes the 300 draws repeatable; each time, five distinct lines must
        // appear and the previous one never.
        for (int i = 0; i < 300; ++i) {
            seen.insert(CheckIn::line(previous, generator));
        }
        EXPECT_EQ(seen.count(previous), 0u) << previous.toStdString();
        EXPECT_EQ(seen.size(), 5u) << previous.toStdString();
    }
    for (int i = 0; i < 50; ++i) {
        // The overload without a generator must also avoid the previous line.
        EXPECT_NE(CheckIn::line(QStringLiteral("still locked in?")), QStringLiteral("still locked in?"));
    }
}

TEST(CheckIn, anyLineCanComeWithoutAKnownPreviousOne)
{
    std::mt19937 generator(11);
    // No previous line, a text that need not be in the list, and an empty string each leave every
    // line open, so all of them must turn up.
    for (const std::optional<QString>& previous :
        {std::optional<QString>(), std::optional<QString>(QStringLiteral("still locked in")),
            std::optional<QString>(QString())}) {
        std::set<QString> seen;
        for (int i = 0; i < 300; ++i) {
            seen.insert(CheckIn::line(previous, generator));
        }
        EXPECT_EQ(seen, std::set<QString>(CheckIn::lines.begin(), CheckIn::lines.end()));
    }
}

TEST(CheckIn, aSuppliedGeneratorFixesTheChoice)
{
    // Two generators with the same seed must yield the same 20 picks.
    std::mt19937 first(42);
    std::mt19937 second(42);
    QStringList a;
    QStringList b;
    for (int i = 0; i < 20; ++i) {
        a.append(CheckIn::line(std::nullopt, first));
        b.append(CheckIn::line(std::nullopt, second));
    }
    EXPECT_EQ(a, b);
    // The generator's state advances, so the picks vary.
    EXPECT_GT(std::set<QString>(a.begin(), a.end()).size(), 1u);
}

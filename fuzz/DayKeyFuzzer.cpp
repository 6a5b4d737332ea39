// Day keys as stored with every task ("yyyy-MM-dd") and the minutes of day
// stored with reminders: reading them never fails, a key read once is a key
// that reads back to itself, moving a key by days and back returns to it, and
// a minute of a day lies in that logical day.

#include "FuzzInput.h"

#include "core/Model/DayClock.h"

#include <QTimeZone>

using namespace brindo;
using namespace brindo::fuzz;

namespace {

// Days moved in one step by the code that reads keys: a few weeks at most.
// Anything up to a few thousand years must still come back.
constexpr qint64 farthestOffset = 1'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const DayClock utc(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour);
    static const DayClock berlin(CivilTime::fixed(QTimeZone("Europe/Berlin")), DayClock::defaultRolloverHour);

    FuzzedDataProvider data(bytes, size);
    const qint64 offset = data.ConsumeIntegralInRange<qint64>(-farthestOffset, farthestOffset);
    // A stored reminder minute is whatever the row holds.
    const qint64 storedMinute = data.ConsumeIntegral<qint64>();
    const int minute = data.ConsumeIntegralInRange<int>(0, 24 * 60 - 1);
    const QString key = anyText(data, 64);
    const QString other = remainingText(data);

    for (const DayClock* clock : {&utc, &berlin}) {
        (void)clock->date(key, storedMinute);
        (void)clock->relativeName(key, other);
        (void)clock->relativeName(other, key);
        if (const auto instant = clock->date(key, minute))
            (void)clock->nextRollover(*instant);
    }

    const std::optional<QString> canonical = utc.day(key, 0);
    if (!canonical)
        return 0;
    const QString detail = shown(key) + QStringLiteral(" -> ") + shown(*canonical);
    check(utc.day(*canonical, 0) == canonical, "a key read once reads back to itself", detail);
    if (const auto moved = utc.day(*canonical, offset))
        check(utc.day(*moved, -offset) == canonical, "moving a key and back returns to it",
              detail + QStringLiteral(" by %1 -> ").arg(offset) + shown(*moved));
    if (const auto instant = utc.date(*canonical, minute))
        check(utc.dayKey(*instant) == *canonical, "a minute of a day lies in that day",
              detail + QStringLiteral(" at minute %1 -> ").arg(minute) + instant->toString(Qt::ISODateWithMs));
    return 0;
}

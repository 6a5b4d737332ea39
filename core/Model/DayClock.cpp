#include "core/Model/DayClock.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace brindo {

namespace {

constexpr qint64 minutesPerHour = 60;
constexpr qint64 hoursPerDay = 24;
constexpr qint64 minutesPerDay = hoursPerDay * minutesPerHour;

// Keys name days of the years 1 to 9999. An earlier year has a sign that a
// key cannot read back ("-001-12-31" reads as 0001-12-31); a later one has a
// fifth digit, so its key would sort before "2024-..." and its instants lie
// beyond what a date-time holds. Either way its text would not sort in date order.
constexpr int firstKeyYear = 1;
constexpr int lastKeyYear = 9999;

// A decimal whole number: an optional "+" and ASCII digits, nothing else.
std::optional<qint64> wholeNumber(QStringView field)
{
    if (field.startsWith(u'+'))
        field = field.mid(1);
    if (field.isEmpty())
        return std::nullopt;
    for (QChar c : field) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Reads "year-month-day". Fields that are not numbers are skipped and empty
// ones dropped, so "2024-3-5" and "2024-03-xx-05" both read; exactly three
// numbers must remain, and they must name a real date.
std::optional<QDate> readKey(const QString& key)
{
    std::array<qint64, 3> numbers{};
    qsizetype count = 0;
    for (const QStringView field : QStringView(key).split(u'-', Qt::SkipEmptyParts)) {
        if (const auto number = wholeNumber(field)) {
            if (count == qsizetype(numbers.size()))
                return std::nullopt;
            numbers[count++] = *number;
        }
    }
    if (count != qsizetype(numbers.size()))
        return std::nullopt;
    const auto [year, month, day] = numbers;
    if (year > lastKeyYear || month > 12 || day > 31)
        return std::nullopt;
    const QDate date{int(year), int(month), int(day)};
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}


// Always Gregorian: QDate's own calendar, whatever the locale says. Nothing
// for a date outside the years of keys.
std::optional<QString> keyOf(const QDate& date)
{
    if (!date.isValid() || date.year() < firstKeyYear || date.year() > lastKeyYear)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

} // namespace

DayClock::DayClock(CivilTime calendar, qint64 rolloverHour)
    : calendar(std::move(calendar))
    , rolloverHour(rolloverHour)
{
}

DayClock DayClock::system()
{
    return DayClock(CivilTime::system(), defaultRolloverHour);
}

QString DayClock::dayKey(const QDateTime& instant) const
{
    const QDateTime local = calendar.local(instant);
    QDate date = local.date();
    if (local.time().hour() < rolloverHour)
        date = date.addDays(-1);
    // No clock gives an instant that early or that late; should one come, it
    // counts as the first or the last day.
    if (const auto key = keyOf(date))
        return *key;
    return date.year() < firstKeyYear ? QStringLiteral("0001-01-01") : QStringLiteral("9999-12-31");
}

std::optional<QString> DayClock::day(const QString& key, qint64 offsetBy) const
{
    const auto date = readKey(key);
    if (!date)
        return std::nullopt;
    return keyOf(date->addDays(offsetBy));
}

std::optional<QDateTime> DayClock::date(const QString& day, qint64 minuteOfDay) const
{
    auto date = readKey(day);
    if (!date)
        return std::nullopt;
    // A minute before the rollover belongs to the next calendar date. Build it
    // there directly: building it on the key's own date and moving a day on
    // would carry a daylight-saving gap of that date along.
    const qint64 rolloverMinute = std::clamp<qint64>(rolloverHour, 0, hoursPerDay) * minutesPerHour;
    qint64 days = minuteOfDay < rolloverMinute ? 1 : 0;
    // Minutes outside one day spill over into the neighbouring dates.
    days += minuteOfDay / minutesPerDay;
    qint64 minute = minuteOfDay % minutesPerDay;
    if (minute < 0) {
        minute += minutesPerDay;
        --days;
    }
    return calendar.instant(date->addDays(days), QTime(int(minute / minutesPerHour), int(minute % minutesPerHour)));
}

QString DayClock::relativeName(const QString& of, const QString& from) const
{
    static const std::array<QString, 7> weekdays{
        QStringLiteral("monday"), QStringLiteral("tuesday"),  QStringLiteral("wednesday"),
        QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
        QStringLiteral("sunday"),
    };

    if (const auto yesterday = day(from, -1); yesterday && *yesterday == of)
        return QStringLiteral("yesterday");
    const auto date = readKey(of);
    if (!date)
        return QStringLiteral("earlier");
    // Leftovers from a long absence must not read as a weekday of this week.
    if (const auto today = readKey(from); today && date->daysTo(*today) >= daysUntilEarlier)
        return QStringLiteral("earlier");
    return weekdays.at(date->dayOfWeek() - 1);
}

std::optional<QDateTime> DayClock::nextRollover(const QDateTime& after) const
{
    if (rolloverHour < 0 || rolloverHour >= hoursPerDay)
        return std::nullopt;
    return calendar.nextInstant(after, QTime(int(rolloverHour), 0));
}

} // namespace brindo

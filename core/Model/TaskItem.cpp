/*
 * Turns a task into a keyed record and back, and works out its timer figures. encoded() writes
 * each field under its key and leaves out unset optionals. decoded() reads through RecordReader,
 * which treats a missing or null entry as absent, checks each value's type and throws
 * DecodingError naming the key at the first misfit. elapsedSeconds() and remainingSeconds() build
 * on wholeSecondsOfRun() and saturating arithmetic, so a damaged count pins at the range ends
 * instead of wrapping.
 */
#include "core/Model/TaskItem.h"

#include "core/Model/DecodingError.h"
#include "core/Model/Saturating.h"

namespace brindo {

namespace {

// Unit factors for turning a run's milliseconds and a timer's minutes into seconds.
constexpr qint64 msecsPerSecond = 1000;
constexpr qint64 secondsPerMinute = 60;

// One key per field; codingKeys(), encoded() and decoded() all use these, so renaming one changes
// the stored form everywhere at once.
const QString idKey = QStringLiteral("id");
const QString dayKey = QStringLiteral("day");
const QString titleKey = QStringLiteral("title");
const QString positionKey = QStringLiteral("position");
const QString statusKey = QStringLiteral("status");
const QString createdAtKey = QStringLiteral("createdAt");
const QString completedAtKey = QStringLiteral("completedAt");
const QString durationMinutesKey = QStringLiteral("durationMinutes");
const QString focusSecondsKey = QStringLiteral("focusSeconds");
const QString runningSinceKey = QStringLiteral("runningSince");
const QString scheduledMinuteKey = QStringLiteral("scheduledMinute");
const QString timeUpNudgedKey = QStringLiteral("timeUpNudged");
const QString scheduledNudgedKey = QStringLiteral("scheduledNudged");
const QString carriedFromKey = QStringLiteral("carriedFrom");

// Only integral storage types count: a text "12" or a double 12.0 may convert through
// toLongLong(), yet is refused here. Bool is not listed, so flag() tests for it first.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Reads one entry of a keyed record; absent or null gives nothing.
class RecordReader {
public:
    // Holds a reference, not a copy, so the reader must not outlive the map it was given.
    explicit RecordReader(const QVariantMap& record) : record_(record) {}

    std::optional<QVariant> optional(const QString& key) const
    {
        const auto found = record_.constFind(key);
        // A null value is treated like an absent one: it reads as an unset optional, and as
        // missing for a required key.
        if (found == record_.constEnd() || found->isNull())
            return std::nullopt;
        return *found;
    }

    QVariant required(const QString& key) const
    {
        if (auto value = optional(key))
            return *value;
        throw DecodingError(key, QStringLiteral("missing"));
    }

    static qint64 integer(const QString& key, const QVariant& value)
    {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!isInteger(value) || !ok)
            throw DecodingError(key, QStringLiteral("not an integer"));
        return number;
    }

    static QString text(const QString& key, const QVariant& value)
    {
        if (value.typeId() != QMetaType::QString)
            throw DecodingError(key, QStringLiteral("not a text"));
        return value.toString();
    }

    // A text date is refused even if it would parse, and so is an invalid QDateTime; the result is
    // always in UTC.
    static QDateTime instant(const QString& key, const QVariant& value)
    {
        if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
            throw DecodingError(key, QStringLiteral("not a point in time"));
        return value.toDateTime().toUTC();
    }

    // Storage keeps Booleans as 1 and 0.
    static bool flag(const QString& key, const QVariant& value)
    {
        // Example: true reads as true, 1 as true, 0 as false, and 2 or a text throws.
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        const qint64 number = integer(key, value);
        if (number != 0 && number != 1)
            throw DecodingError(key, QStringLiteral("not a Boolean"));
        return number == 1;
    }

    // Calls read only when a value is there: absent gives nullopt, but a present value of the
    // wrong type still throws.
    template <typename T, typename Read>
    std::optional<T> optionalValue(const QString& key, Read read) const
    {
        if (auto value = optional(key))
            return read(key, *value);
        return std::nullopt;
    }

private:
    const QVariantMap& record_;
};

template <typename T>
void insertIfPresent(QVariantMap& record, const QString& key, const std::optional<T>& value)
{
    // An unset optional gets no entry at all, which decoded() reads back as unset.
    if (value)
        record.insert(key, QVariant::fromValue(*value));
}

} // namespace

// Example: 2900 ms apart gives 2; a start 1.5 s after `to` gives -1, clamped to 0.
qint64 wholeSecondsOfRun(const QDateTime& from, const QDateTime& to)
{
    // Integer division truncates toward zero, as a started run's fraction of a
    // second is never counted.
    const qint64 seconds = from.msecsTo(to) / msecsPerSecond;
    return seconds < 0 ? 0 : seconds;
}

qint64 TaskItem::elapsedSeconds(const QDateTime& at) const
{
    // Only a task with runningSince set adds its current run, and a huge banked count saturates
    // instead of wrapping.
    return saturatingAdd(focusSeconds, runningSince ? wholeSecondsOfRun(*runningSince, at) : 0);
}

std::optional<qint64> TaskItem::remainingSeconds(const QDateTime& at) const
{
    if (!durationMinutes)
        return std::nullopt;
    // Example: a 25-minute timer with 1490 banked seconds and a run begun 12.4 s ago gives 1500 -
    // 1502 = -2, an overrun.
    return saturatingSubtract(saturatingMultiply(*durationMinutes, secondsPerMinute), elapsedSeconds(at));
}

QString toString(TaskItem::Status status)
{
    switch (status) {
    case TaskItem::Status::open:
        return QStringLiteral("open");
    case TaskItem::Status::done:
        return QStringLiteral("done");
    }
    // Reached only for a value outside the two members; the empty text it gives is never accepted
    // by taskStatusFromString().
    return {};
}

std::optional<TaskItem::Status> taskStatusFromString(const QString& text)
{
    // Matches against toString() itself, so the two directions cannot drift apart; matching is
    // exact and case-sensitive.
    for (const auto status : {TaskItem::Status::open, TaskItem::Status::done}) {
        if (text == toString(status))
            return status;
    }
    return std::nullopt;
}

const QStringList& TaskItem::codingKeys()
{
    // Built once on first call, in the same order as encoded()'s inserts.
    static const QStringList keys{idKey, dayKey, titleKey, positionKey, statusKey, createdAtKey,
                                  completedAtKey, durationMinutesKey, focusSecondsKey, runningSinceKey,
                                  scheduledMinuteKey, timeUpNudgedKey, scheduledNudgedKey, carriedFromKey};
    return keys;
}

QVariantMap TaskItem::encoded() const
{
    // Required fields are always written, even when left at their defaults.
    QVariantMap record;
    insertIfPresent(record, idKey, id);
    record.insert(dayKey, day);
    record.insert(titleKey, title);
    record.insert(positionKey, position);
    record.insert(statusKey, toString(status));
    record.insert(createdAtKey, createdAt);
    insertIfPresent(record, completedAtKey, completedAt);
    insertIfPresent(record, durationMinutesKey, durationMinutes);
    record.insert(focusSecondsKey, focusSeconds);
    insertIfPresent(record, runningSinceKey, runningSince);
    insertIfPresent(record, scheduledMinuteKey, scheduledMinute);
    record.insert(timeUpNudgedKey, timeUpNudged);
    record.insert(scheduledNudgedKey, scheduledNudged);
    insertIfPresent(record, carriedFromKey, carriedFrom);
    return record;
}

TaskItem TaskItem::decoded(const QVariantMap& record)
{
    const RecordReader reader(record);
    // Status is checked before any other field, so a record with an unknown status names statusKey
    // even when other keys are bad too.
    const QString statusText = RecordReader::text(statusKey, reader.required(statusKey));
    const auto status = taskStatusFromString(statusText);
    if (!status)
        throw DecodingError(statusKey, QStringLiteral("unknown status \"%1\"").arg(statusText));

    // Designated initializers are evaluated in field order, so the first failing key in that order
    // is the one reported.
    return TaskItem{
        .id = reader.optionalValue<qint64>(idKey, RecordReader::integer),
        .day = RecordReader::text(dayKey, reader.required(dayKey)),
        .title = RecordReader::text(titleKey, reader.required(titleKey)),
        .position = RecordReader::integer(positionKey, reader.required(positionKey)),
        .status = *status,
        .createdAt = RecordReader::instant(createdAtKey, reader.required(createdAtKey)),
        .completedAt = reader.optionalValue<QDateTime>(completedAtKey, RecordReader::instant),
        .durationMinutes = reader.optionalValue<qint64>(durationMinutesKey, RecordReader::integer),
        .focusSeconds = RecordReader::integer(focusSecondsKey, reader.required(focusSecondsKey)),
        .runningSince = reader.optionalValue<QDateTime>(runningSinceKey, RecordReader::instant),
        .scheduledMinute = reader.optionalValue<qint64>(scheduledMinuteKey, RecordReader::integer),
        .timeUpNudged = RecordReader::flag(timeUpNudgedKey, reader.required(timeUpNudgedKey)),
        .scheduledNudged = RecordReader::flag(scheduledNudgedKey, reader.required(scheduledNudgedKey)),
        .carriedFrom = reader.optionalValue<QString>(carriedFromKey, RecordReader::text),
    };
}

} // namespace brindo

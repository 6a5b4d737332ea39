#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace brindo {

// One task of one logical day. A plain value: copies are independent, and two
// tasks are equal only when every field is.
struct TaskItem {
    enum class Status { open, done };

    // A soft limit on a title's length; no rule enforces it.
    static constexpr int softTitleLimit = 140;

    std::optional<qint64> id{};             // row id; absent until first saved
    QString day{};                           // day key of the list that holds it
    QString title{};
    qint64 position = 0;                   // index in the day's list
    Status status = Status::open;
    QDateTime createdAt{};
    std::optional<QDateTime> completedAt{};  // absent while open
    std::optional<qint64> durationMinutes{}; // timer length; absent: no timer
    qint64 focusSeconds = 0;               // banked from finished runs
    std::optional<QDateTime> runningSince{}; // start of the current run
    std::optional<qint64> scheduledMinute{}; // reminder as a minute of day
    bool timeUpNudged = false;
    bool scheduledNudged = false;
    std::optional<QString> carriedFrom{};    // present: a leftover from that day

    bool operator==(const TaskItem&) const = default;

    bool isOpenToday() const { return status == Status::open && !carriedFrom; }
    bool isLeftover() const { return carriedFrom.has_value(); }
    bool isDone() const { return status == Status::done; }

    // Banked seconds plus the whole seconds of the current run (a run that
    // seems to start in the future adds nothing).
    qint64 elapsedSeconds(const QDateTime& at) const;
    // Length minus elapsed seconds; negative once overrun, absent without a length.
    std::optional<qint64> remainingSeconds(const QDateTime& at) const;

    // Keyed form under the field names, in field order; an absent optional has
    // no entry. Statuses are their raw texts, instants QDateTime in UTC.
    static const QStringList& codingKeys();
    QVariantMap encoded() const;
    // Reads the keyed form back; a missing or null optional reads as absent.
    // Throws DecodingError when a required key is missing or a value does not fit.
    static TaskItem decoded(const QVariantMap& record);
};

QString toString(TaskItem::Status status);
// Only the exact raw texts "open" and "done" build a status.
std::optional<TaskItem::Status> taskStatusFromString(const QString& text);

// Whole seconds from `from` to `to`, truncated toward zero, never negative:
// what a timer run is worth when it is counted or banked.
qint64 wholeSecondsOfRun(const QDateTime& from, const QDateTime& to);

} // namespace brindo

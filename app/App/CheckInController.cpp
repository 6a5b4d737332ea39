#include "app/App/CheckInController.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>

namespace brindo {

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

CheckInController::CheckInController(TaskStore& store, const Clock& clock, MainQueue& queue, IdleTime& idle,
    Speech speech, LogInfo logInfo, CheckIn::Timing timing)
    : store_(store)
    , clock_(clock)
    , idle_(idle)
    , speech_(std::move(speech))
    , logInfo_(std::move(logInfo))
    , timing_(timing)
    , nudgesOn_(store.setting(kOnKey) != kOff)
    , last_(parseLast(store.setting(kLastKey)))
    , told_(store.setting(kToldKey).has_value())
{
    // The timer belongs to the controller and stops with it.
    timer_ = queue.every(kInterval, kTolerance, [this] { check(); });
}

CheckInController::~CheckInController() = default;

QString CheckInController::formatLast(const QDateTime& instant)
{
    const double seconds = double(instant.toMSecsSinceEpoch()) / kMillisecondsPerSecond;
    char buffer[64];
    // Fixed notation with no precision given is the shortest round trip.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

std::optional<QDateTime> CheckInController::parseLast(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const QByteArray latin = text->toLatin1();
    double seconds = 0;
    const char* end = latin.constData() + latin.size();
    // from_chars takes no blanks, no sign "+" and no trailing text.
    const auto result = std::from_chars(latin.constData(), end, seconds);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double msecs = std::round(seconds * kMillisecondsPerSecond);
    // Beyond what a date can hold there is no time to compare with.
    constexpr double kLimit = 8.64e18;
    if (std::abs(msecs) > kLimit) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

void CheckInController::setNudgesOn(bool on)
{
    store_.setSetting(kOnKey, on ? std::nullopt : std::optional(kOff));
    nudgesOn_ = on;
}

void CheckInController::check()
{
    // Without a current task or with check-ins off a tick costs nothing:
    // no setting, no idle time, no pointer.
    if (!nudgesOn_ || !store_.state().currentTask()) {
        return;
    }
    if (!canShow()) {
        return;
    }
    const QDateTime now = clock_.now();
    const double sinceTyping = idle_.secondsSinceLast(InputKind::keyDown);
    // Right and other buttons do not count as using the pointer; a drag does.
    const double sincePointer = idle_.secondsSinceAny(
        {InputKind::pointerMoved, InputKind::scrollWheel, InputKind::leftMouseDown, InputKind::leftMouseDragged});
    if (!CheckIn::isDue(sinceTyping, sincePointer, last_, true, now, timing_)) {
        return;
    }

    const QString line = chooseLine(previousLine_);
    previousLine_ = line;
    last_ = now;
    try {
        store_.setSetting(kLastKey, formatLast(now));
    } catch (const std::exception&) {
        // Dropped: the time kept in memory holds the cool-down for this run.
    }
    logInfo_(QStringLiteral("Check-in: %1").arg(line));
    speech_.say(TourLine{line, CheckIn::lineSeconds}, false);

    if (!told_) {
        told_ = true;
        try {
            store_.setSetting(kToldKey, QStringLiteral("yes"));
        } catch (const std::exception&) {
            // Dropped, as the check-in's own record is.
        }
        speech_.queue(TourLine{CheckIn::firstTimeFollowUp, CheckIn::lineSeconds}, false);
    }
    onShown();
}

} // namespace brindo

#include "app/App/CheckInController.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <exception>
#include <system_error>

namespace brindo {

namespace {
constexpr quint64 kMillisecondsPerSecond = 1000;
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
    // From the whole milliseconds, not through a double: far from 1970 a
    // double of seconds no longer holds every millisecond.
    const qint64 msecs = instant.toMSecsSinceEpoch();
    const quint64 magnitude = msecs < 0 ? quint64(0) - quint64(msecs) : quint64(msecs);
    QString fraction = QStringLiteral("%1").arg(magnitude % kMillisecondsPerSecond, 3, 10, QLatin1Char('0'));
    while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    return QStringLiteral("%1%2.%3")
        .arg(msecs < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / kMillisecondsPerSecond)
        .arg(fraction);
}

namespace {

// Beyond what a date can hold there is no time to compare with.
constexpr qint64 kMostMilliseconds = 8'640'000'000'000'000'000;

// A plain decimal, as formatLast writes it ("-12.3456"), read digit by digit
// to the nearest millisecond; none for any other text or one out of range.
std::optional<qint64> exactMilliseconds(const QByteArray& text)
{
    qsizetype at = text.startsWith('-') ? 1 : 0;
    const bool negative = at == 1;
    quint64 whole = 0;
    const qsizetype wholeStart = at;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        whole = whole * 10 + quint64(text[at] - '0');
        if (whole > quint64(kMostMilliseconds / 1000)) {
            return std::nullopt;
        }
    }
    if (at == wholeStart) {
        return std::nullopt;
    }
    quint64 fraction = 0;
    if (at < text.size()) {
        if (text[at] != '.' || at + 1 == text.size()) {
            return std::nullopt;
        }
        int digits = 0;
        bool roundUp = false;
        for (++at; at < text.size(); ++at) {
            const char c = text[at];
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
            if (digits < 3) {
                fraction = fraction * 10 + quint64(c - '0');
            } else if (digits == 3) {
                // Half a millisecond or more rounds away from zero.
                roundUp = c >= '5';
            }
            ++digits;
        }
        for (; digits < 3; ++digits) {
            fraction *= 10;
        }
        fraction += roundUp ? 1 : 0;
    }
    const quint64 magnitude = whole * 1000 + fraction;
    if (magnitude > quint64(kMostMilliseconds)) {
        return std::nullopt;
    }
    return negative ? -qint64(magnitude) : qint64(magnitude);
}

} // namespace

std::optional<QDateTime> CheckInController::parseLast(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const QByteArray latin = text->toLatin1();
    if (const std::optional<qint64> msecs = exactMilliseconds(latin)) {
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    }
    double seconds = 0;
    const char* end = latin.constData() + latin.size();
    // from_chars takes no blanks, no sign "+" and no trailing text.
    const auto result = std::from_chars(latin.constData(), end, seconds);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double msecs = std::round(seconds * 1000.0);
    if (std::abs(msecs) > double(kMostMilliseconds)) {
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

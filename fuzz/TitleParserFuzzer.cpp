// The typed line of a new or edited task: the parser never fails, keeps its
// numbers in range, and the text inline editing starts from reads back as the
// same task.

#include "FuzzInput.h"

#include "core/Model/TitleParser.h"

using namespace brindo;
using namespace brindo::fuzz;

namespace {

QString describe(const TitleParser::Parsed& parsed)
{
    return QStringLiteral("title %1, length %2, minute %3")
        .arg(shown(parsed.title))
        .arg(parsed.durationMinutes ? QString::number(*parsed.durationMinutes) : QStringLiteral("none"))
        .arg(parsed.scheduledMinute ? QString::number(*parsed.scheduledMinute) : QStringLiteral("none"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int anyNumber = data.ConsumeIntegral<int>();
    const qint64 anySeconds = data.ConsumeIntegral<qint64>();
    const QString typed = remainingText(data);

    const TitleParser::Parsed parsed = TitleParser::parse(typed);
    const QString detail = shown(typed) + QStringLiteral(" -> ") + describe(parsed);
    if (parsed.durationMinutes)
        check(*parsed.durationMinutes >= 1 && *parsed.durationMinutes <= TitleParser::maxMinutes,
              "a length lies in 1...720 minutes", detail);
    if (parsed.scheduledMinute)
        check(*parsed.scheduledMinute >= 0 && *parsed.scheduledMinute < 24 * 60, "a reminder is a minute of the day",
              detail);
    check(parsed.title.size() <= typed.size(), "the title is never longer than the typed line", detail);

    // Editing a task starts from its line, which reads back as the same task.
    // One exception by design: each leading reminder prefix is dropped once
    // per reading, so a title that still starts with one ("ping me to ping me
    // to x @9am" keeps "ping me to x") loses it when read again. The row view
    // does not commit an unchanged line.
    const QString line = TitleParser::editableText(parsed.title, parsed.durationMinutes, parsed.scheduledMinute);
    const TitleParser::Parsed again = TitleParser::parse(line);
    const QString lineDetail = detail + QStringLiteral("; line ") + shown(line) + QStringLiteral(" -> ") + describe(again);
    check(again.durationMinutes == parsed.durationMinutes && again.scheduledMinute == parsed.scheduledMinute,
          "the editable line reads back with the same length and reminder", lineDetail);
    const bool keptPrefix = parsed.scheduledMinute
        && (parsed.title.startsWith(QLatin1String("remind me to "), Qt::CaseInsensitive)
            || parsed.title.startsWith(QLatin1String("ping me to "), Qt::CaseInsensitive));
    check(again.title == parsed.title || (keptPrefix && parsed.title.endsWith(again.title)),
          "the editable line reads back with the same title", lineDetail);

    // The formatters take whatever number they are handed.
    (void)TitleParser::formatMinutes(anyNumber);
    (void)TitleParser::formatMinuteOfDay(anyNumber);
    (void)TitleParser::formatSecondsLeft(anySeconds);
    return 0;
}

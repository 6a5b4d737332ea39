// The typed line of a new or edited task: the parser never fails, keeps its
// numbers in range, and the text inline editing starts from reads back as the
// same task.

#include "FuzzInput.h"

#include "core/Model/TitleParser.h"
#include "core/Model/Trimming.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

// Whether the text holds no character the day trims that the parser's words keep.
bool isOneLine(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return isWhitespaceOrNewline(c) && !isWhitespace(c); });
}

// Whether a space after the text stands as a character of its own.
bool endsBeforeASpace(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text + u' ');
    finder.setPosition(text.size());
    return finder.isAtBoundary();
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
    // Whatever was pasted, the title is one line and closes every direction
    // control it opens.
    check(isOneLine(parsed.title) && TitleParser::cleanText(parsed.title) == parsed.title,
          "the title keeps no control, line break or unclosed direction control", detail);
    const QString cleaned = TitleParser::cleanText(typed);
    check(TitleParser::cleanText(cleaned) == cleaned && cleaned.size() <= typed.size(),
          "cleaning is done in one go and never lengthens the text", detail);

    // The day keeps the title trimmed of blanks and line breaks (an empty one
    // is refused). Editing a task starts from its line, which reads back as
    // the same task. One exception by design: each leading reminder prefix is
    // dropped once per reading, so a title that still starts with one ("ping
    // me to ping me to x @9am" keeps "ping me to x") loses it when read again.
    // The row view does not commit an unchanged line.
    //
    // A title whose last character joins the space after it (a prepended
    // sign such as U+0600) cannot be followed by a word the parser would see:
    // that is how the parser reads any typed line, so the check leaves it out.
    //
    // Nor can a title that itself ends in a length or a time, as one typed
    // before reminder words does ("call mom 30m at @3pm" keeps "call mom
    // 30m"): its line hands that word to the scan.
    const QString stored = trimmedWhitespaceAndNewlines(parsed.title);
    const bool endsInAWordTheScanTakes = TitleParser::parse(stored) != TitleParser::Parsed{stored};
    if (!stored.isEmpty() && endsBeforeASpace(stored) && !endsInAWordTheScanTakes) {
        const QString line = TitleParser::editableText(stored, parsed.durationMinutes, parsed.scheduledMinute);
        const TitleParser::Parsed again = TitleParser::parse(line);
        const QString storedAgain = trimmedWhitespaceAndNewlines(again.title);
        const QString lineDetail =
            detail + QStringLiteral("; line ") + shown(line) + QStringLiteral(" -> ") + describe(again);
        check(again.durationMinutes == parsed.durationMinutes && again.scheduledMinute == parsed.scheduledMinute,
              "the editable line reads back with the same length and reminder", lineDetail);
        const bool keptPrefix = parsed.scheduledMinute
            && (stored.startsWith(QLatin1String("remind me to "), Qt::CaseInsensitive)
                || stored.startsWith(QLatin1String("ping me to "), Qt::CaseInsensitive));
        check(storedAgain == stored || (keptPrefix && stored.endsWith(storedAgain)),
              "the editable line reads back with the same title", lineDetail);
    }

    // The formatters take whatever number they are handed.
    (void)TitleParser::formatMinutes(anyNumber);
    (void)TitleParser::formatMinuteOfDay(anyNumber);
    (void)TitleParser::formatSecondsLeft(anySeconds);
    return 0;
}

#pragma once

#include <QString>

#include <optional>

namespace brindo {

// Splits a typed line such as "stretch 30m @3pm" into the title to keep, a timer
// length and a reminder minute, and formats those numbers back into text.
// Pure functions: no state, no locale, no clock, nothing throws.
struct TitleParser {
    struct Parsed {
        QString title{};
        std::optional<int> durationMinutes{}; // 1 to maxMinutes
        std::optional<int> scheduledMinute{}; // minute of day, 0 to 1439

        bool operator==(const Parsed&) const = default;
    };

    // The longest timer: twelve hours.
    static constexpr int maxMinutes = 720;

    // Reads the text as cleanText() leaves it.
    static Parsed parse(const QString& text);

    // The typed text as a title may keep it. Pasted text can carry characters
    // that steer the layout of the rows rather than show: a control character
    // or a line or paragraph separator reads as a space (as the one-line
    // fields show it), and a direction embedding, override or isolate that the
    // text does not close again is dropped, so no title reverses the text
    // beside it. Right-to-left letters, marks and joiners stay as typed.
    static QString cleanText(const QString& typed);

    // A stored title as every view shows it: cleanText() and trimmed, as if
    // typed today, so a title saved before that rule (or edited by hand)
    // draws as one line and turns no text around it. What is stored stays
    // as it is until the user renames the task.
    static QString shownTitle(const QString& stored);

    // 45m, 1h, 1h30m; a negative count reads as 0m.
    static QString formatMinutes(int minutes);
    // "time's up", "<1m left", 25m left, 1h left, 1h 5m left.
    static QString formatSecondsLeft(qint64 secondsLeft);
    // 12am, 9:05am, 3pm, 11:59pm.
    static QString formatMinuteOfDay(int minuteOfDay);
    // The line inline editing starts from: "stretch 30m @3pm".
    static QString editableText(const QString& title, std::optional<int> durationMinutes,
                                std::optional<int> scheduledMinute);

    TitleParser() = delete;

private:
    static std::optional<int> minutes(const QString& word);
    static std::optional<int> minuteOfDay(const QString& word);
    static QString removingReminderWords(const QString& title);
};

} // namespace brindo

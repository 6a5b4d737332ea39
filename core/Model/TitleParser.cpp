#include "core/Model/TitleParser.h"

#include "core/Model/Trimming.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace brindo {

namespace {

constexpr char16_t space = u' ';
constexpr int minutesPerHour = 60;
constexpr int noon = 12 * minutesPerHour;
constexpr int hoursOnTheClock = 24;
constexpr int hoursOnAHalfClock = 12;
// Below this a bare hour ("@7") reads as a stray word, not a time: without
// am or pm only afternoon hours are unambiguous.
constexpr int firstBareHour = 13;

// Lengths and times are written in ASCII, so the patterns compare ASCII letters
// without regard to case. No other character lower-cases to one of their letters.
bool sameLetter(QChar c, char16_t lowerAscii)
{
    char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        u = char16_t(u - u'A' + u'a');
    return u == lowerAscii;
}

bool equalsIgnoringCase(QStringView text, QStringView lowerAscii)
{
    if (text.size() != lowerAscii.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!sameLetter(text[i], lowerAscii[i].unicode()))
            return false;
    }
    return true;
}

// Where we cut or split a title must fall between user-perceived characters:
// a space carrying a combining mark is not a plain space.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(const QString& text)
    {
        // Only marks, joiners and prepended signs glue characters together, and
        // none of them sits below U+0300: plain text needs no boundary finder.
        for (QChar c : text) {
            if (c.unicode() >= 0x0300) {
                finder_.emplace(QTextBoundaryFinder::Grapheme, text);
                break;
            }
        }
    }

    bool isAt(qsizetype position)
    {
        if (!finder_)
            return true;
        finder_->setPosition(position);
        return finder_->isAtBoundary();
    }

private:
    std::optional<QTextBoundaryFinder> finder_;
};

// The last U+0020 that stands as a character of its own, or -1.
qsizetype lastPlainSpace(const QString& text)
{
    GraphemeBoundaries boundaries(text);
    for (qsizetype i = text.lastIndexOf(space); i >= 0;
         i = i == 0 ? -1 : text.lastIndexOf(space, i - 1)) {
        if (boundaries.isAt(i) && boundaries.isAt(i + 1))
            return i;
    }
    return -1;
}

bool hasPrefixIgnoringCase(const QString& text, QStringView lowerAscii)
{
    return text.size() >= lowerAscii.size()
        && equalsIgnoringCase(QStringView(text).left(lowerAscii.size()), lowerAscii)
        && GraphemeBoundaries(text).isAt(lowerAscii.size());
}

// Reads a whole word left to right; every read either consumes what it asked
// for or leaves the position where it was.
class WordScanner {
public:
    explicit WordScanner(QStringView word) : word_(word) {}

    bool atEnd() const { return position_ == word_.size(); }
    QStringView rest() const { return word_.mid(position_); }

    // A run of ASCII digits whose length lies in [fewest, most]. The run is
    // always read to its end: the patterns never let a digit follow a number.
    std::optional<int> number(qsizetype fewest, qsizetype most)
    {
        qsizetype end = position_;
        int value = 0;
        while (end < word_.size() && end - position_ < most + 1) {
            const char16_t u = word_[end].unicode();
            if (u < u'0' || u > u'9')
                break;
            value = value * 10 + (u - u'0');
            ++end;
        }
        const qsizetype count = end - position_;
        if (count < fewest || count > most)
            return std::nullopt;
        position_ = end;
        return value;
    }

    bool take(QStringView lowerAscii)
    {
        if (!equalsIgnoringCase(word_.mid(position_, std::min(lowerAscii.size(), word_.size() - position_)),
                                lowerAscii))
            return false;
        position_ += lowerAscii.size();
        return true;
    }

private:
    QStringView word_;
    qsizetype position_ = 0;
};

// What may follow the number of a length: nothing at all is only allowed
// after the minutes of "1h30".
bool isMinuteUnit(QStringView rest)
{
    return equalsIgnoringCase(rest, u"m") || equalsIgnoringCase(rest, u"min")
        || equalsIgnoringCase(rest, u"mins");
}

// What a character does to the direction of the text around it.
enum class DirectionControl { none, opensEmbedding, closesEmbedding, opensIsolate, closesIsolate };

DirectionControl directionControl(QChar c)
{
    switch (c.unicode()) {
    case 0x202A: // left-to-right embedding
    case 0x202B: // right-to-left embedding
    case 0x202D: // left-to-right override
    case 0x202E: // right-to-left override
        return DirectionControl::opensEmbedding;
    case 0x202C: // pop directional formatting
        return DirectionControl::closesEmbedding;
    case 0x2066: // left-to-right isolate
    case 0x2067: // right-to-left isolate
    case 0x2068: // first strong isolate
        return DirectionControl::opensIsolate;
    case 0x2069: // pop directional isolate
        return DirectionControl::closesIsolate;
    default:
        return DirectionControl::none;
    }
}

// Characters a row would draw as a box or a break: NUL, ESC, CR, LF, tab and
// the other C0 and C1 controls, and the line and paragraph separators.
bool readsAsSpace(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The places of the direction controls that nothing closes: an opener left
// open, a closer with nothing to close, and an embedding still open when the
// isolate around it closes. In text order.
std::vector<qsizetype> unclosedDirectionControls(const QString& text)
{
    struct Opener {
        qsizetype at;
        bool isolate;
    };
    std::vector<Opener> open;
    qsizetype openIsolates = 0;
    std::vector<qsizetype> unclosed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (directionControl(text[i])) {
        case DirectionControl::none:
            break;
        case DirectionControl::opensEmbedding:
            open.push_back({i, false});
            break;
        case DirectionControl::opensIsolate:
            open.push_back({i, true});
            ++openIsolates;
            break;
        case DirectionControl::closesEmbedding:
            // Never reaches out of the isolate it stands in.
            if (!open.empty() && !open.back().isolate)
                open.pop_back();
            else
                unclosed.push_back(i);
            break;
        case DirectionControl::closesIsolate:
            if (openIsolates == 0) {
                unclosed.push_back(i);
                break;
            }
            while (!open.back().isolate) {
                unclosed.push_back(open.back().at);
                open.pop_back();
            }
            open.pop_back();
            --openIsolates;
            break;
        }
    }
    for (const Opener& opener : open)
        unclosed.push_back(opener.at);
    std::sort(unclosed.begin(), unclosed.end());
    return unclosed;
}

} // namespace

QString TitleParser::cleanText(const QString& typed)
{
    const std::vector<qsizetype> unclosed = unclosedDirectionControls(typed);
    if (unclosed.empty() && std::none_of(typed.cbegin(), typed.cend(), readsAsSpace))
        return typed;

    QString cleaned;
    cleaned.reserve(typed.size());
    auto next = unclosed.cbegin();
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (next != unclosed.cend() && *next == i) {
            ++next;
            continue;
        }
        cleaned.append(readsAsSpace(typed[i]) ? QChar(space) : typed[i]);
    }
    return cleaned;
}

// A length is "(\d{1,2})h(?:(\d{1,2})(?:m|min|mins)?)?" or "(\d{1,3})(?:m|min|mins)",
// the whole word, worth 1 to maxMinutes.
std::optional<int> TitleParser::minutes(const QString& word)
{
    const auto inRange = [](int value) -> std::optional<int> {
        if (value < 1 || value > maxMinutes)
            return std::nullopt;
        return value;
    };

    WordScanner hoursForm(word);
    if (const auto hours = hoursForm.number(1, 2); hours && hoursForm.take(u"h")) {
        if (hoursForm.atEnd())
            return inRange(*hours * minutesPerHour);
        const auto extra = hoursForm.number(1, 2);
        if (extra && (hoursForm.atEnd() || isMinuteUnit(hoursForm.rest())))
            return inRange(*hours * minutesPerHour + *extra);
        return std::nullopt;
    }

    WordScanner minutesForm(word);
    if (const auto count = minutesForm.number(1, 3); count && isMinuteUnit(minutesForm.rest()))
        return inRange(*count);
    return std::nullopt;
}

// A time is "@noon" or "@(\d{1,2})(?::(\d{2}))?(am|pm)?", the whole word.
std::optional<int> TitleParser::minuteOfDay(const QString& word)
{
    WordScanner scanner(word);
    if (!scanner.take(u"@"))
        return std::nullopt;
    if (equalsIgnoringCase(scanner.rest(), u"noon"))
        return noon;

    const auto hour = scanner.number(1, 2);
    if (!hour)
        return std::nullopt;
    std::optional<int> minute;
    if (scanner.take(u":")) {
        minute = scanner.number(2, 2);
        if (!minute)
            return std::nullopt;
    }
    std::optional<bool> afternoon;
    if (scanner.take(u"am"))
        afternoon = false;
    else if (scanner.take(u"pm"))
        afternoon = true;
    if (!scanner.atEnd())
        return std::nullopt;

    if (minute.value_or(0) >= minutesPerHour)
        return std::nullopt;
    if (afternoon) {
        if (*hour < 1 || *hour > hoursOnAHalfClock)
            return std::nullopt;
        const int clockHour = (*hour % hoursOnAHalfClock) + (*afternoon ? hoursOnAHalfClock : 0);
        return clockHour * minutesPerHour + minute.value_or(0);
    }
    if (*hour >= hoursOnTheClock || (!minute && *hour < firstBareHour))
        return std::nullopt;
    return *hour * minutesPerHour + minute.value_or(0);
}

QString TitleParser::removingReminderWords(const QString& title)
{
    static constexpr std::array<QStringView, 3> suffixes{u" at", u" ping me", u" remind me"};
    static constexpr std::array<QStringView, 2> prefixes{u"remind me to ", u"ping me to "};

    // The suffix passes only ever shorten the text: they move the bounds of
    // one view of the title, so a title of many reminder words costs one
    // walk, not one copy per word. Whether a position is a boundary depends
    // only on the characters up to it, so the title's own boundaries hold for
    // every shortened text.
    GraphemeBoundaries boundaries(title);
    const QStringView whole(title);
    qsizetype start = 0;
    qsizetype end = whole.size();
    // Never strip a title down to nothing: "remind me to @3pm" stays as typed.
    for (bool changed = true; changed;) {
        changed = false;
        for (QStringView suffix : suffixes) {
            const qsizetype cut = end - suffix.size();
            if (cut < start || !equalsIgnoringCase(whole.sliced(cut, suffix.size()), suffix)
                || !boundaries.isAt(cut))
                continue;
            qsizetype newStart = start;
            qsizetype newEnd = cut;
            while (newStart < newEnd && isWhitespace(whole[newStart]))
                ++newStart;
            while (newEnd > newStart && isWhitespace(whole[newEnd - 1]))
                --newEnd;
            if (newStart < newEnd) {
                start = newStart;
                end = newEnd;
                changed = true;
            }
        }
    }

    QString text = whole.sliced(start, end - start).toString();
    for (QStringView prefix : prefixes) {
        if (!hasPrefixIgnoringCase(text, prefix))
            continue;
        QString cut = trimmedWhitespace(text.mid(prefix.size()));
        if (!cut.isEmpty())
            text = cut;
    }
    return text;
}

TitleParser::Parsed TitleParser::parse(const QString& text)
{
    // Only the last words are looked at, and at most one length and one time
    // are taken, in either order: two turns are enough.
    constexpr int turns = 2;

    QString rest = trimmedWhitespaceAndNewlines(cleanText(text));
    std::optional<int> length;
    std::optional<int> time;
    for (int turn = 0; turn < turns; ++turn) {
        const qsizetype split = lastPlainSpace(rest);
        if (split < 0)
            break;
        const QString word = rest.mid(split + 1);
        QString head = trimmedWhitespace(rest.left(split));
        if (head.isEmpty())
            break;
        if (!length) {
            if ((length = minutes(word))) {
                rest = head;
                continue;
            }
        }
        if (!time) {
            if ((time = minuteOfDay(word))) {
                rest = head;
                continue;
            }
        }
        break;
    }
    return Parsed{time ? removingReminderWords(rest) : rest, length, time};
}

QString TitleParser::shownTitle(const QString& stored)
{
    return trimmedWhitespaceAndNewlines(cleanText(stored));
}

QString TitleParser::formatMinutes(int minutes)
{
    minutes = std::max(minutes, 0);
    const int hours = minutes / minutesPerHour;
    const int rest = minutes % minutesPerHour;
    if (hours == 0)
        return QStringLiteral("%1m").arg(minutes);
    if (rest == 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h%2m").arg(hours).arg(rest);
}

QString TitleParser::formatSecondsLeft(qint64 secondsLeft)
{
    constexpr qint64 secondsPerMinute = 60;
    if (secondsLeft <= 0)
        return QStringLiteral("time's up");
    if (secondsLeft < secondsPerMinute)
        return QStringLiteral("<1m left");
    // Round up, so a timer reads "1m left" until it is really up.
    const qint64 minutesLeft = secondsLeft / secondsPerMinute + (secondsLeft % secondsPerMinute != 0 ? 1 : 0);
    if (minutesLeft < minutesPerHour)
        return QStringLiteral("%1m left").arg(minutesLeft);
    const qint64 hoursLeft = minutesLeft / minutesPerHour;
    if (minutesLeft % minutesPerHour == 0)
        return QStringLiteral("%1h left").arg(hoursLeft);
    return QStringLiteral("%1h %2m left").arg(hoursLeft).arg(minutesLeft % minutesPerHour);
}

QString TitleParser::formatMinuteOfDay(int minuteOfDay)
{
    const int hour = minuteOfDay / minutesPerHour;
    const int minute = minuteOfDay % minutesPerHour;
    const int halfClockHour = hour % hoursOnAHalfClock == 0 ? hoursOnAHalfClock : hour % hoursOnAHalfClock;
    const char* suffix = minuteOfDay < noon ? "am" : "pm";
    if (minute == 0)
        return QString::asprintf("%d%s", halfClockHour, suffix);
    return QString::asprintf("%d:%02d%s", halfClockHour, minute, suffix);
}

QString TitleParser::editableText(const QString& title, std::optional<int> durationMinutes,
                                  std::optional<int> scheduledMinute)
{
    QString text = title;
    if (durationMinutes)
        text += u' ' + formatMinutes(*durationMinutes);
    if (scheduledMinute)
        text += QStringLiteral(" @") + formatMinuteOfDay(*scheduledMinute);
    return text;
}

} // namespace brindo

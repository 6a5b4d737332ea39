/*
 * Pins down how TitleParser turns a typed line into a title, an optional length in minutes and an
 * optional minute of the day, reading trailing words from the end of the cleaned text. cleanText
 * and shownTitle apply one character rule to typed and stored titles, and the format functions
 * write lengths, time left, clock times and the editable line that parse must read back. Most
 * tests run a table of typed strings through expectParses, which compares whole Parsed values. The
 * round-trip test ties editableText to parse, so a change to either format has to keep both in
 * step.
 */
#include "core/Model/TitleParser.h"

#include "support/QtPrinters.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

namespace brindo {

// Readable failures: gtest finds this beside the type.
static void PrintTo(const TitleParser::Parsed& parsed, std::ostream* out)
{
    *out << '"' << parsed.title.toStdString() << "\" length "
         << (parsed.durationMinutes ? std::to_string(*parsed.durationMinutes) : "none") << " time "
         << (parsed.scheduledMinute ? std::to_string(*parsed.scheduledMinute) : "none");
}

namespace {

using namespace std::literals;
using Parsed = TitleParser::Parsed;
// Short name so each case table reads as title, length, time.
constexpr std::nullopt_t none = std::nullopt;

// Typed text is char16_t so non-ASCII cases can be written with escapes; expected holds title,
// length and minute of the day in that order.
struct ParseCase {
    const char16_t* typed;
    Parsed expected;
};

void expectParses(const std::initializer_list<ParseCase>& cases)
{
    for (const ParseCase& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        // The typed line goes into the message so a failing row can be found among many.
        EXPECT_EQ(TitleParser::parse(typed), c.expected) << "typed: \"" << typed.toStdString() << '"';
    }
}

// Hours and minutes add up: 1h75 gives 60 + 75 = 135. Units match in any letter case, and lengths
// run from 1 to 720 minutes, as 1m, 12h and 720m show.
TEST(TitleParser, takesLengthsInEveryWrittenForm)
{
    expectParses({
        {u"stretch 30m", {"stretch", 30, none}},
        {u"essay 1h", {"essay", 60, none}},
        {u"essay 1h30", {"essay", 90, none}},
        {u"essay 1h30m", {"essay", 90, none}},
        {u"essay 1h30min", {"essay", 90, none}},
        {u"essay 1h30mins", {"essay", 90, none}},
        {u"essay 90min", {"essay", 90, none}},
        {u"essay 90mins", {"essay", 90, none}},
        {u"essay 12h", {"essay", 720, none}},
        {u"essay 1h75", {"essay", 135, none}},
        {u"essay 720m", {"essay", 720, none}},
        {u"essay 1m", {"essay", 1, none}},
        {u"essay 00h30", {"essay", 30, none}},
        {u"Stretch 30M", {"Stretch", 30, none}},
        {u"Stretch 1H30MIN", {"Stretch", 90, none}},
    });
}

TEST(TitleParser, leavesWordsThatAreNoLengthInTheTitle)
{
    // A word that fails any rule stays whole in the title: zero (0m, 0h0), over 720 (721m, 13h,
    // 12h1 = 721), a bare number, a decimal, no hour before h, or a unit other than m, min or
    // mins. 1h300 is refused although 360 is in range.
    expectParses({
        {u"x 0m", {"x 0m", none, none}},
        {u"x 0h", {"x 0h", none, none}},
        {u"x 0h0", {"x 0h0", none, none}},
        {u"x 721m", {"x 721m", none, none}},
        {u"x 13h", {"x 13h", none, none}},
        {u"x 12h1", {"x 12h1", none, none}},
        {u"x 30", {"x 30", none, none}},
        {u"x 1hm", {"x 1hm", none, none}},
        {u"x 1000m", {"x 1000m", none, none}},
        {u"x 1.5h", {"x 1.5h", none, none}},
        {u"x h30", {"x h30", none, none}},
        {u"x 100h", {"x 100h", none, none}},
        {u"x 1h300", {"x 1h300", none, none}},
        {u"x 30ms", {"x 30ms", none, none}},
        {u"x 1h30x", {"x 1h30x", none, none}},
        // Only ASCII digits spell numbers.
        {u"x \u0663\u0660m", {u"x \u0663\u0660m"_qs, none, none}},
        {u"x \uff13\uff10m", {u"x \uff13\uff10m"_qs, none, none}},
    });
}

TEST(TitleParser, takesTimesWithAndWithoutAmPm)
{
    // With am or pm the hour runs 1 to 12 and 12 wraps: 12am is minute 0, 12:30am is 30, 12pm is
    // 720, and 3:30pm gives (3 + 12) × 60 + 30 = 930. Without a suffix the hour is read on the
    // 24-hour clock, and noon is 720 in any case.
    expectParses({
        {u"call mom @3pm", {"call mom", none, 900}},
        {u"standup @9:30am", {"standup", none, 570}},
        {u"lunch @noon", {"lunch", none, 720}},
        {u"lunch @NOON", {"lunch", none, 720}},
        {u"gym @18", {"gym", none, 1080}},
        {u"x @12am", {"x", none, 0}},
        {u"x @12:30am", {"x", none, 30}},
        {u"x @9am", {"x", none, 540}},
        {u"x @12pm", {"x", none, 720}},
        {u"x @3:30pm", {"x", none, 930}},
        {u"x @11:59pm", {"x", none, 1439}},
        {u"x @13", {"x", none, 780}},
        {u"x @23", {"x", none, 1380}},
        {u"x @23:59", {"x", none, 1439}},
        {u"x @7:30", {"x", none, 450}},
        {u"x @07:30", {"x", none, 450}},
        {u"x @0:15", {"x", none, 15}},
        {u"x @12:30", {"x", none, 750}},
        {u"x @3PM", {"x", none, 900}},
    });
}

TEST(TitleParser, leavesBareHoursBelowThirteenAndOtherNonTimesInTheTitle)
{
    // A bare hour from 0 to 12 is not taken, while 13 to 23 are. The rest fail on range (24, 0am,
    // 13pm, :60), on minutes that are not two digits (3:5pm, 3:055pm), on a space or a missing @,
    // or on a word that only starts like a time.
    expectParses({
        {u"x @0", {"x @0", none, none}},
        {u"x @7", {"x @7", none, none}},
        {u"x @12", {"x @12", none, none}},
        {u"x @24", {"x @24", none, none}},
        {u"x @24:00", {"x @24:00", none, none}},
        {u"x @0am", {"x @0am", none, none}},
        {u"x @13pm", {"x @13pm", none, none}},
        {u"x @3:60pm", {"x @3:60pm", none, none}},
        {u"x @3:5pm", {"x @3:5pm", none, none}},
        {u"x @3:055pm", {"x @3:055pm", none, none}},
        {u"x @123", {"x @123", none, none}},
        {u"x @", {"x @", none, none}},
        {u"x @3 pm", {"x @3 pm", none, none}},
        {u"x 3pm", {"x 3pm", none, none}},
        {u"x @3p", {"x @3p", none, none}},
        {u"x @noonish", {"x @noonish", none, none}},
        {u"meet @bob", {"meet @bob", none, none}},
    });
}

TEST(TitleParser, scansOnlyTheLastWordsAndTakesOneLengthAndOneTime)
{
    // The scan walks back from the last word and ends at the first word that is not a new length
    // or a new time. In x 45m @3pm @4pm it takes @4pm, stops at the second time @3pm, and 45m
    // stays with it. Blanks around the words are trimmed.
    expectParses({
        {u"x 30m 45m", {"x 30m", 45, none}},
        {u"x @3pm @4pm", {"x @3pm", none, 960}},
        {u"x @3pm 30m", {"x", 30, 900}},
        {u"x 30m @3pm", {"x", 30, 900}},
        {u"x 45m @3pm @4pm", {"x 45m @3pm", none, 960}},
        {u"x 30m soon", {"x 30m soon", none, none}},
        {u"x   30m", {"x", 30, none}},
        {u"  x 30m \n", {"x", 30, none}},
    });
}

TEST(TitleParser, takesAWordOnlyAfterAPlainSpaceAndSomethingBeforeIt)
{
    // The word needs whitespace before it after cleaning. A no-break space, or a space followed by
    // a combining mark, joins it to the title. After trimming, a line with nothing before the word
    // keeps the word as its title.
    expectParses({
        {u"x30m", {"x30m", none, none}},
        {u"30m", {"30m", none, none}},
        {u"@3pm", {"@3pm", none, none}},
        {u" 30m", {"30m", none, none}},
        {u"x\u00a030m", {u"x\u00a030m"_qs, none, none}},
        // A space that carries a combining mark is no plain space.
        {u"x \u030130m", {u"x \u030130m"_qs, none, none}},
        {u"\t 30m", {"30m", none, none}},
    });
}

// What a pasted title can carry that steers the rows' layout rather than
// shows: controls and separators read as a space, direction controls that
// nothing closes go, and everything else stays as typed.
TEST(TitleParser, cleanTextKeepsOneLineWithoutStrayDirectionControls)
{
    // Views, not C strings: some cases hold a NUL.
    const std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> cases{
        // Controls, line breaks and separators.
        {u"a\u0000b"sv, u"a b"sv},
        {u"a\u001b[31mb", u"a [31mb"},
        {u"a\r\nb", u"a  b"},
        {u"a\nb\rc", u"a b c"},
        {u"a\tb\u000bc\u000cd", u"a b c d"},
        {u"a\u007fb\u0085c\u009bd", u"a b c d"},
        {u"a\u2028b\u2029c", u"a b c"},
        // Direction controls that nothing closes.
        {u"\u202eevil", u"evil"},
        {u"\u202dx\u202ay\u202bz", u"xyz"},
        {u"x\u202c", u"x"},
        {u"\u2067x", u"x"},
        {u"x\u2069", u"x"},
        {u"\u2069x\u2066", u"x"},
        // An isolate's closer ends the embeddings inside it, which stay unclosed.
        {u"\u2066a\u202bb\u2069c", u"\u2066ab\u2069c"},
        // An embedding's closer does not reach out of an isolate.
        {u"\u202ba\u2066b\u202cc\u2069", u"a\u2066bc\u2069"},
        // Balanced embeddings, overrides and isolates stay, nested too.
        {u"x \u202bab\u202c y", u"x \u202bab\u202c y"},
        {u"x \u202eab\u202c y", u"x \u202eab\u202c y"},
        {u"x \u2067\u05e9\u05dc\u05d5\u05dd\u2069 y", u"x \u2067\u05e9\u05dc\u05d5\u05dd\u2069 y"},
        {u"\u2068a\u202ab\u202dc\u202c\u202c\u2069", u"\u2068a\u202ab\u202dc\u202c\u202c\u2069"},
        // Right-to-left text, marks and emoji stay intact.
        {u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},
        {u"call \u200fmom\u200e", u"call \u200fmom\u200e"},
        {u"\U0001f469\u200d\U0001f4bb code \u2764\ufe0f \U0001f1fa\U0001f1e6 \U0001f44b\U0001f3fd",
         u"\U0001f469\u200d\U0001f4bb code \u2764\ufe0f \U0001f1fa\U0001f1e6 \U0001f44b\U0001f3fd"},
        {u"re\u0301sume\u0301", u"re\u0301sume\u0301"},
        {u"", u""},
    };
    // Each replaced character becomes its own space and runs are not collapsed, so \r\n gives two
    // spaces.
    for (const auto& [typed, kept] : cases) {
        // The view carries its length, so an embedded NUL survives the conversion to QString.
        const QString text = QStringView(typed).toString();
        EXPECT_EQ(TitleParser::cleanText(text), QStringView(kept).toString()) << "typed: " << text.toStdString();
    }
}

// A title stored before the typing rule, or edited by hand, shows as if
// typed today: one line, no text turned around beside it.
TEST(TitleParser, shownTitleAppliesTheTypingRuleToAStoredTitle)
{
    // Cases holding a NUL need the sv suffix; a plain literal would become a view that ends at the
    // NUL.
    const std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> cases{
        {u"first\nsecond", u"first second"},
        {u"alarm\u001b[2J", u"alarm [2J"},
        {u"a\tb", u"a b"},
        {u"\u202eevil title", u"evil title"},
        {u"nul\u0000here"sv, u"nul here"sv},
        {u"\nleading and trailing\r\n", u"leading and trailing"},
        {u"\u0000"sv, u""sv},
        {u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},
        {u"x \u202eab\u202c y", u"x \u202eab\u202c y"},
        {u"\U0001f469\u200d\U0001f4bb code \u2764\ufe0f", u"\U0001f469\u200d\U0001f4bb code \u2764\ufe0f"},
        {u"write report", u"write report"},
    };
    for (const auto& [stored, shown] : cases) {
        const QString text = QStringView(stored).toString();
        // Unlike cleanText, shownTitle also trims the ends, so a stored title made only of a NUL
        // shows as empty.
        EXPECT_EQ(TitleParser::shownTitle(text), QStringView(shown).toString()) << "stored: " << text.toStdString();
    }
}

// The words are read from the text as it will be kept: what the field showed
// as a space splits like one.
TEST(TitleParser, readsTheCleanedText)
{
    // Cleaning comes before splitting. A tab or line break before 30m counts as the space the word
    // needs, and an unclosed direction control at either end is dropped before the scan. A closed
    // isolate around the title stays.
    expectParses({
        {u"x\t30m", {"x", 30, none}},
        {u"stretch\n30m", {"stretch", 30, none}},
        {u"call mom\u2028@3pm\r\n", {"call mom", none, 900}},
        {u"stretch 30m\u202e", {"stretch", 30, none}},
        {u"\u202ecall mom at @3pm", {"call mom", none, 900}},
        {u"a\u0007b 1h", {"a b", 60, none}},
        {u"\u05e9\u05dc\u05d5\u05dd 25m", {u"\u05e9\u05dc\u05d5\u05dd"_qs, 25, none}},
        {u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069 25m", {u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069"_qs, 25, none}},
    });
}

TEST(TitleParser, dropsReminderWordsOnlyAroundATime)
{
    // Once a time is taken, trailing at, remind me and ping me are dropped as often as they
    // repeat, and a leading remind me to or ping me to goes, in any letter case. The cases fix the
    // order: ping me to followed by remind me to keeps the second. A title that would become empty
    // keeps its words, and only whole words match (chat). A stop word also ends the scan, so in
    // call mom 30m at @3pm the length stays in the title.
    expectParses({
        {u"call mom at @3pm", {"call mom", none, 900}},
        {u"Call Mom AT @3PM", {"Call Mom", none, 900}},
        {u"remind me to call mom at @3pm", {"call mom", none, 900}},
        {u"remind me to call mom @3pm", {"call mom", none, 900}},
        {u"ping me to stretch remind me @3pm", {"stretch", none, 900}},
        {u"x at at @3pm", {"x", none, 900}},
        {u"x ping me at @3pm", {"x", none, 900}},
        {u"remind me to ping me to x @3pm", {"x", none, 900}},
        {u"ping me to remind me to x @3pm", {"remind me to x", none, 900}},
        {u"Remind Me To call @3pm", {"call", none, 900}},
        {u"remind me to @3pm", {"remind me to", none, 900}},
        {u"at @3pm", {"at", none, 900}},
        {u"chat @3pm", {"chat", none, 900}},
        {u"call mom at 30m", {"call mom at", 30, none}},
        {u"call mom 30m at @3pm", {"call mom 30m", none, 900}},
        {u"call mom at @3pm 30m", {"call mom", 30, 900}},
    });
}

// A pasted title of 160 kB made of reminder words: every word goes, and the
// work grows with the length. Speed is measured in the benchmarks; the bound
// here only catches a cost that grows with the square (seconds, not milliseconds).
TEST(TitleParser, dropsThousandsOfReminderWordsFromALongTitleAtOnce)
{
    // 8,000 repeats of a 21-character phrase give 168,000 characters plus the two ends, above the
    // 160,000 checked next.
    const QString pasted = QStringLiteral("Call Mom") + QStringLiteral(" remind me at ping me").repeated(8'000) +
                           QStringLiteral(" @3pm");
    ASSERT_GE(pasted.size(), 160'000);
    QElapsedTimer timer;
    timer.start();

    const TitleParser::Parsed parsed = TitleParser::parse(pasted);

    // One second for a single parse; the timer covers only this call.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(parsed, (TitleParser::Parsed{"Call Mom", std::nullopt, 900}));
    // 50,000 trailing at words follow a title whose combining marks must come through unchanged.
    const QString accented = QStringLiteral("re\u0301sume\u0301") + QStringLiteral(" at").repeated(50'000) +
                             QStringLiteral(" @noon");
    EXPECT_EQ(TitleParser::parse(accented), (TitleParser::Parsed{"re\u0301sume\u0301", std::nullopt, 720}));
}

TEST(TitleParser, blankTextGivesAnEmptyTitle)
{
    // Whitespace and separators alone clean to nothing and give an empty title.
    expectParses({
        {u"", {"", none, none}},
        {u"  \t\n\u2028 ", {"", none, none}},
    });
}

TEST(TitleParser, formatsLengths)
{
    // Whole hours drop the minute part (60 → 1h), and below an hour no hour part is written.
    // Negative input down to the int minimum clamps to 0m.
    const std::initializer_list<std::pair<int, const char*>> cases{
        {0, "0m"}, {1, "1m"}, {45, "45m"}, {60, "1h"}, {90, "1h30m"}, {125, "2h5m"}, {720, "12h"},
        // Never a negative length, whatever a caller hands over.
        {-5, "0m"}, {-61, "0m"}, {std::numeric_limits<int>::min(), "0m"},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(TitleParser::formatMinutes(minutes), QString::fromLatin1(text)) << minutes;
}

TEST(TitleParser, formatsTimeLeftAtItsBoundaries)
{
    // Seconds round up to whole minutes. 61 s reads 2m, and 3541 s is about 59.02 minutes, which
    // rounds to 60 and reads 1h. 3601 s reads 1h 1m, under 60 s reads <1m, and zero or less reads
    // time's up. At the qint64 maximum the round-up still fits: 153,722,867,280,912,931 minutes is
    // 2,562,047,788,015,215 h 31 m.
    const std::initializer_list<std::pair<qint64, const char*>> cases{
        {-5, "time's up"},  {0, "time's up"},    {1, "<1m left"},       {59, "<1m left"},
        {60, "1m left"},    {61, "2m left"},     {3540, "59m left"},    {3541, "1h left"},
        {3599, "1h left"},  {3600, "1h left"},   {3601, "1h 1m left"},  {3660, "1h 1m left"},
        {3661, "1h 2m left"}, {43200, "12h left"}, {std::numeric_limits<qint64>::max(), "2562047788015215h 31m left"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TitleParser::formatSecondsLeft(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(TitleParser, formatsMinutesOfDayOnTheTwelveHourClock)
{
    // Minutes are written only when not zero, and then with two digits (545 → 9:05am). Hour 0 and
    // hour 12 both print as 12.
    const std::initializer_list<std::pair<int, const char*>> cases{
        {0, "12am"},   {30, "12:30am"}, {540, "9am"},  {545, "9:05am"},     {720, "12pm"},
        {750, "12:30pm"}, {900, "3pm"}, {930, "3:30pm"}, {1439, "11:59pm"},
    };
    for (const auto& [minute, text] : cases)
        EXPECT_EQ(TitleParser::formatMinuteOfDay(minute), QString::fromLatin1(text)) << minute;
}

TEST(TitleParser, buildsTheEditableLine)
{
    // Parts join with single spaces in the order title, length, time, and a missing part is left
    // out.
    EXPECT_EQ(TitleParser::editableText("stretch", 30, 900), "stretch 30m @3pm");
    EXPECT_EQ(TitleParser::editableText("read", none, 570), "read @9:30am");
    EXPECT_EQ(TitleParser::editableText("essay", 90, none), "essay 1h30m");
    EXPECT_EQ(TitleParser::editableText("plain", none, none), "plain");
}

TEST(TitleParser, readsBackEveryLengthAndTimeItWrites)
{
    // Every length from 1 to maxMinutes and every minute of the day must survive a write and a
    // read. ASSERT stops at the first failing row instead of reporting hundreds.
    for (int minutes = 1; minutes <= TitleParser::maxMinutes; ++minutes) {
        const QString line = TitleParser::editableText("x", minutes, none);
        ASSERT_EQ(TitleParser::parse(line), (Parsed{"x", minutes, none})) << line.toStdString();
    }
    for (int minute = 0; minute < 24 * 60; ++minute) {
        // A length of 25 sits before each time, so times are also read back behind a length.
        const QString line = TitleParser::editableText("x", 25, minute);
        ASSERT_EQ(TitleParser::parse(line), (Parsed{"x", 25, minute})) << line.toStdString();
    }
}

TEST(TitleParser, editableLineKeepsATitleThatEndsInAStopWord)
{
    // The scan stops at the title's own last word only after taking ours.
    EXPECT_EQ(TitleParser::parse(TitleParser::editableText("call mom at", 30, 900)), (Parsed{"call mom", 30, 900}));
    // Titles do not always round-trip: a title ending in a length-like word loses that word to the
    // length when it is written without a length.
    EXPECT_EQ(TitleParser::parse(TitleParser::editableText("plan 2h", none, none)), (Parsed{"plan", 120, none}));
}

} // namespace
} // namespace brindo

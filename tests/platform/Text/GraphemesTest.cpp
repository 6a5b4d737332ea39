/*
 * Checks Graphemes, which splits text into user-perceived characters. split returns them as
 * strings, count gives how many there are, and boundaryAtOrBefore rounds a UTF-16 position down to
 * a character start, clamping to the text's ends. An instance's endOf(n) gives the index where the
 * first n characters end, or nullopt past the last, and prefix(n) the text up to there. The sample
 * characters differ in length: the family is 8 UTF-16 units, the flag 4, the composed letter 3.
 */
#include "platform/Text/Graphemes.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brindo;

namespace {
// Three surrogate-pair code points joined by two zero-width joiners: 8 units.
const QString kFamily = QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467");  // one family emoji
const QString kFlag = QString::fromUtf8("\U0001F1E9\U0001F1EA");                          // regional pair
const QString kComposed = QString::fromUtf8("e\u0301\u0323");                              // e + two marks
} // namespace

TEST(Graphemes, keepsEmojiSequencesFlagsAndCombiningMarksWhole)
{
    // The last two flags sit back to back, so the split must pair their four regional indicators
    // two by two.
    const QString text = kFamily + kFlag + kComposed + QStringLiteral("x") + kFlag + kFlag;
    EXPECT_EQ(Graphemes::split(text), (QStringList{kFamily, kFlag, kComposed, QStringLiteral("x"), kFlag, kFlag}));
    EXPECT_EQ(Graphemes::count(text), 6);
}

TEST(Graphemes, flagsRightAfterAnEmojiStayWhole)
{
    const QString thumb = QString::fromUtf8("\U0001F44D");
    const QString text = thumb + kFlag + kFlag + QStringLiteral("!");
    EXPECT_EQ(Graphemes::split(text), (QStringList{thumb, kFlag, kFlag, QStringLiteral("!")}));
    EXPECT_EQ(Graphemes::count(text), 4);
    // Inside the second flag, the last boundary is before it.
    EXPECT_EQ(Graphemes::boundaryAtOrBefore(text, thumb.size() + kFlag.size() + 2), thumb.size() + kFlag.size());
    Graphemes walker(text);
    // Two characters end at 2 + 4 = 6 units.
    EXPECT_EQ(walker.endOf(2), thumb.size() + kFlag.size());

    // An odd run leaves its last indicator alone.
    const QString lone = QString::fromUtf8("\U0001F1EB");
    // Indicators pair from the start of the run, so the fourth is left on its own.
    EXPECT_EQ(Graphemes::split(thumb + kFlag + kFlag + kFlag + lone),
        (QStringList{thumb, kFlag, kFlag, kFlag, lone}));
}

TEST(Graphemes, endOfWalksCharacterByCharacterAndStopsAtTheEnd)
{
    const QString text = QStringLiteral("a") + kComposed + kFlag;
    Graphemes characters(text);
    EXPECT_EQ(characters.endOf(0), 0);
    // Asked out of order, before endOf(1): the answers do not depend on call order.
    EXPECT_EQ(characters.endOf(2), 1 + kComposed.size());
    EXPECT_EQ(characters.endOf(1), 1);
    EXPECT_EQ(characters.endOf(3), text.size());
    // The text has only three characters.
    EXPECT_EQ(characters.endOf(4), std::nullopt);
    EXPECT_EQ(characters.prefix(2), QStringLiteral("a") + kComposed);
    // A prefix longer than the text is the whole text.
    EXPECT_EQ(characters.prefix(9), text);
}

TEST(Graphemes, emptyTextHasNoCharacters)
{
    // Braces, since parentheses around QString() would declare a function.
    Graphemes characters{QString()};
    EXPECT_EQ(characters.endOf(0), 0);
    EXPECT_EQ(characters.endOf(1), std::nullopt);
    EXPECT_TRUE(Graphemes::split(QString()).isEmpty());
}

TEST(Graphemes, boundaryAtOrBeforeNeverLandsInsideACharacter)
{
    const QString text = QStringLiteral("ab") + kFamily + QStringLiteral("c");
    // Positions 2 through 9 all fall inside the family, which starts at 2.
    for (qsizetype position = 2; position < 2 + kFamily.size(); ++position) {
        EXPECT_EQ(Graphemes::boundaryAtOrBefore(text, position), 2) << position;
    }
    EXPECT_EQ(Graphemes::boundaryAtOrBefore(text, 2 + kFamily.size()), 2 + kFamily.size());
    EXPECT_EQ(Graphemes::boundaryAtOrBefore(text, -5), 0);
    EXPECT_EQ(Graphemes::boundaryAtOrBefore(text, 999), text.size());
}

TEST(Graphemes, longTextsWalkTheSameAcrossTheLookingWindow)
{
    // One unit is 8 + 4 + 3 + 1 + 4 = 20 UTF-16 units, so 150 units make 3000.
    const QStringList unit{kFamily, kFlag, kComposed, QStringLiteral("x"), kFlag};
    QStringList expected;
    for (int i = 0; i < 150; ++i) {
        expected += unit;
    }
    const QString text = expected.join(QString());
    ASSERT_GT(text.size(), 2000);
    EXPECT_EQ(Graphemes::split(text), expected);
    Graphemes walker(text);
    // 745 characters end where the last unit begins: 3000 - 20 = 2980.
    EXPECT_EQ(walker.endOf(5 * 149), text.size() - unit.join(QString()).size());
    EXPECT_EQ(walker.endOf(3), kFamily.size() + kFlag.size() + kComposed.size());
    // The expected boundary is found by adding up the known pieces for as long as the next one
    // still ends at or before the position.
    for (const qsizetype position : {255, 256, 257, 511, 1000, 1500}) {
        const qsizetype boundary = Graphemes::boundaryAtOrBefore(text, position);
        qsizetype walked = 0;
        for (const QString& character : expected) {
            if (walked + character.size() > position) {
                break;
            }
            walked += character.size();
        }
        EXPECT_EQ(boundary, walked) << position;
    }
}

/*
 * Checks QtTextMeasurer against QFontMetricsF and line-count bounds, and FakeTextMeasurer's plain
 * arithmetic. The fake is built from a width per character and a height per line.
 */
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/Text/TaskFont.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <limits>

using namespace brindo;

TEST(QtTextMeasurer, widthIsTheFontsAdvanceOfTheWholeLine)
{
    const QtTextMeasurer measurer;
    const QFont& font = TaskFont::font();
    const QString text = QStringLiteral("write the intro");
    EXPECT_DOUBLE_EQ(measurer.width(text, font), QFontMetricsF(font).horizontalAdvance(text));
    EXPECT_GT(measurer.width(text + QStringLiteral(" for"), font), measurer.width(text, font));
    EXPECT_EQ(measurer.width(QString(), font), 0);
}

TEST(QtTextMeasurer, wrappedHeightGrowsByWholeLinesAsTheWidthShrinks)
{
    const QtTextMeasurer measurer;
    const QFont& font = TaskFont::font();
    const QString text = QStringLiteral("stretch the legs and drink some water before the call");
    const double oneLine = measurer.wrappedHeight(text, font, 10000);
    EXPECT_GT(oneLine, 0);
    // Empty text is still one line high.
    EXPECT_DOUBLE_EQ(measurer.wrappedHeight(QString(), font, 100), oneLine);
    // At half the single-line width the text needs at least two lines; 0.01 allows for rounding.
    const double narrow = measurer.wrappedHeight(text, font, measurer.width(text, font) / 2);
    EXPECT_GE(narrow, 2 * oneLine - 0.01);
    EXPECT_LT(narrow, 4 * oneLine);
    // A single word wider than the line still wraps, anywhere.
    const QString word(60, QLatin1Char('w'));
    // Sixty w's cannot fit in 40, so the word breaks.
    EXPECT_GT(measurer.wrappedHeight(word, font, 40), 2 * oneLine);
    // A line break starts a line.
    EXPECT_NEAR(measurer.wrappedHeight(QStringLiteral("a\nb"), font, 10000), 2 * oneLine, 0.01);
}

TEST(FakeTextMeasurer, countsUserPerceivedCharacters)
{
    const FakeTextMeasurer measurer(7, 15);
    const QFont font;
    EXPECT_EQ(measurer.width(QStringLiteral("abc"), font), 21);
    // The letter with its mark and the flag are two characters: 2 × 7.
    EXPECT_EQ(measurer.width(QString::fromUtf8("e\u0301\U0001F1E9\U0001F1EA"), font), 14);
    // At width 14 two characters fit per line, so three lines of 15 make 45.
    EXPECT_EQ(measurer.wrappedHeight(QStringLiteral("abcdef"), font, 14), 45);
    EXPECT_EQ(measurer.wrappedHeight(QString(), font, 14), 15);
    EXPECT_EQ(measurer.wrappedHeight(QStringLiteral("ab\ncd"), font, 100), 30);
}

TEST(FakeTextMeasurer, unboundedWidthKeepsEachParagraphOnOneLine)
{
    const QFont font;
    const FakeTextMeasurer measurer(7, 15);
    // An unbounded width keeps the paragraph on one line of 15.
    EXPECT_EQ(measurer.wrappedHeight(QStringLiteral("abcdef"), font, std::numeric_limits<double>::max()), 15);
    EXPECT_EQ(measurer.wrappedHeight(QStringLiteral("ab\ncd"), font, std::numeric_limits<double>::infinity()), 30);
    const FakeTextMeasurer weightless(0, 15);
    // Characters of zero width never overflow a line.
    EXPECT_EQ(weightless.wrappedHeight(QStringLiteral("abcdef"), font, 14), 15);
}

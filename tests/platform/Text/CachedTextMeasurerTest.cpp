/*
 * Checks that CachedTextMeasurer answers width and wrappedHeight from answers it already got from
 * the measurer it wraps, keyed by text, font and, for heights, width. It also checks that the
 * cache stays within kCapacity. A CountingMeasurer sits behind the cache and adds one to asked on
 * each call it receives, so a cache hit shows as an unchanged count.
 */
#include "platform/Text/CachedTextMeasurer.h"

#include "platform/Text/FakeTextMeasurer.h"

#include <gtest/gtest.h>

using namespace brindo;

namespace {

// Counts every question that reaches the measurer behind the cache.
class CountingMeasurer final : public TextMeasurer {
public:
    double width(const QString& text, const QFont& font) const override
    {
        ++asked;
        return inner.width(text, font);
    }
    double wrappedHeight(const QString& text, const QFont& font, double width) const override
    {
        ++asked;
        return inner.wrappedHeight(text, font, width);
    }

    // Seven per character and fourteen per line.
    FakeTextMeasurer inner{7, 14};
    // Mutable because the measuring methods are const.
    mutable int asked = 0;
};

} // namespace

TEST(CachedTextMeasurer, asksOncePerTextFontAndWidth)
{
    CountingMeasurer counting;
    const CachedTextMeasurer cache(counting);
    QFont font;
    font.setPixelSize(12);
    const QString title = QStringLiteral("write the quarterly letter");

    EXPECT_DOUBLE_EQ(cache.width(title, font), counting.inner.width(title, font));
    EXPECT_DOUBLE_EQ(cache.width(title, font), counting.inner.width(title, font));
    EXPECT_EQ(counting.asked, 1) << "the same width again is remembered";

    // The title has 26 characters: at width 70 ten fit per line, so three lines of 14; at 140
    // twenty fit, so two lines.
    EXPECT_DOUBLE_EQ(cache.wrappedHeight(title, font, 70), 3 * 14);
    EXPECT_DOUBLE_EQ(cache.wrappedHeight(title, font, 70), 3 * 14);
    EXPECT_EQ(counting.asked, 2) << "a wrapped height is no single line's width";

    EXPECT_DOUBLE_EQ(cache.wrappedHeight(title, font, 140), 2 * 14);
    EXPECT_EQ(counting.asked, 3) << "another width is asked";
    QFont bigger = font;
    bigger.setPixelSize(17);
    cache.width(title, bigger);
    EXPECT_EQ(counting.asked, 4) << "another font is asked";
    cache.width(title + QLatin1Char('s'), font);
    EXPECT_EQ(counting.asked, 5) << "another text is asked";
}

TEST(CachedTextMeasurer, startsAfreshWhenFull)
{
    CountingMeasurer counting;
    const CachedTextMeasurer cache(counting);
    const QFont font;
    // Ten more distinct texts than the cache holds. Writing "0" first means it may have been
    // dropped, yet it must still measure one character at 7.
    for (qsizetype i = 0; i < CachedTextMeasurer::kCapacity + 10; ++i) {
        cache.width(QString::number(i), font);
    }
    EXPECT_LE(cache.size(), CachedTextMeasurer::kCapacity);
    EXPECT_DOUBLE_EQ(cache.width(QStringLiteral("0"), font), 7);
}

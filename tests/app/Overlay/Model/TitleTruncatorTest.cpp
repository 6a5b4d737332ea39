#include "app/Overlay/Model/TitleTruncator.h"

#include "platform/Text/FakeTextMeasurer.h"
#include "platform/Text/Graphemes.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/Text/TaskFont.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brindo;

namespace {

const QString kEllipsis = QString(TitleTruncator::kEllipsis);
const QString kFamily = QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467");
const QString kAcuteE = QString::fromUtf8("e\u0301");

// The one-word-then-one-character-at-a-time reading, measuring every
// candidate: what fit must agree with.
QString linearFit(const QString& title, double width, const QFont& font, const TextMeasurer& measurer)
{
    const QString text = TitleTruncator::displayText(title);
    const auto fits = [&](const QString& s) { return measurer.width(s, font) <= width; };
    if (fits(text)) {
        return text;
    }
    QString kept;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = kept.isEmpty() ? word : kept + u' ' + word;
        if (!fits(candidate + kEllipsis)) {
            break;
        }
        kept = candidate;
    }
    if (!kept.isEmpty()) {
        return kept + kEllipsis;
    }
    QString prefix;
    for (const QString& character : Graphemes::split(text)) {
        if (!fits(prefix + character + kEllipsis)) {
            break;
        }
        prefix += character;
    }
    return prefix + kEllipsis;
}

} // namespace

TEST(TitleTruncator, displayTextShowsALoneWebLinkAsItsHost)
{
    struct Case {
        QString title;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"https://www.example.com/path?q=1#top", "example.com"},
        {"http://docs.news.example.org:8080/a/b", "docs.news.example.org"},
        {"  https://www.Example.COM/x \n", "Example.COM"},
        {"https://www.www.example.com", "www.example.com"},
        {"https://user:secret@host.example/inbox", "host.example"},
        {"https://[::1]:8080/", "::1"},
        {"http://example.com?x=1", "example.com"},
        {"https://ex%41mple.com", "ex%41mple.com"},
        // Not a lone http(s) link with a host: shown as typed, trimmed.
        {"https://example.com read this", "https://example.com read this"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"ftp://files.example.com/a", "ftp://files.example.com/a"},
        {"example.com/path", "example.com/path"},
        {"www.example.com", "www.example.com"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"https:example.com", "https:example.com"},
        {"https://", "https://"},
        {"https:///path", "https:///path"},
        {"https://example.com:abc/", "https://example.com:abc/"},
        {"https://exa<mple.com", "https://exa<mple.com"},
        {"https://bücher.de", "https://bücher.de"},
        {"https://example.com/100%", "https://example.com/100%"},
        // A host of nothing but "www." keeps it rather than showing nothing.
        {"https://www.", "www."},
        {"  buy milk\t", "buy milk"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleTruncator::displayText(c.title), c.shown) << c.title.toStdString();
    }
}

TEST(TitleTruncator, fitCutsAfterWholeWordsOrWholeCharacters)
{
    const FakeTextMeasurer measurer(7);
    const QFont font;
    struct Case {
        const char* what;
        QString title;
        double width;
        QString fitted;
    };
    const std::vector<Case> cases = {
        {"exact fit", "buy milk", 56, "buy milk"},
        {"word cut", "write the intro for the essay", 120, "write the intro…"},
        {"runs of spaces join singly", "write   the  intro for the essay", 120, "write the intro…"},
        {"every word kept", "a    b", 28, "a b…"},
        {"first word too wide", "extraordinarily long title", 50, "extrao…"},
        {"long single word", "supercalifragilistic", 49, "superc…"},
        {"not even one character", "supercalifragilistic", 13.9, "…"},
        {"nothing at all fits", "supercalifragilistic", 5, "…"},
        {"empty title", "", 0, ""},
        {"trimmed before measuring", "   buy milk   ", 56, "buy milk"},
        {"combining marks stay with their letter", kAcuteE.repeated(6), 21, kAcuteE.repeated(2) + kEllipsis},
        {"emoji sequences stay whole", kFamily.repeated(5), 28, kFamily.repeated(3) + kEllipsis},
        {"a link is cut as its host", "https://www.averyveryverylonghostname.example.com/x", 70, "averyvery…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleTruncator::fit(c.title, c.width, font, measurer), c.fitted) << c.what;
    }
}

TEST(TitleTruncator, fitAgreesWithTheCharacterByCharacterReadingInARealFont)
{
    const QtTextMeasurer measurer;
    const QFont& font = TaskFont::font();
    const std::vector<QString> titles = {
        "write the intro for the essay",
        "pneumonoultramicroscopicsilicovolcanoconiosis",
        "call mum   about the   weekend plans",
        kFamily + QStringLiteral(" party ") + kFamily.repeated(8),
        QString::fromUtf8("re\u0301sume\u0301 ") + kAcuteE.repeated(30),
        QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9").repeated(5),
        "https://www.a-rather-long-host-name-for-a-shop.example.com/cart",
        "i",
        "",
    };
    for (const QString& title : titles) {
        for (const double width : {0.0, 6.0, 20.0, 45.0, 90.0, 129.0, 400.0}) {
            const QString fitted = TitleTruncator::fit(title, width, font, measurer);
            EXPECT_EQ(fitted, linearFit(title, width, font, measurer)) << title.toStdString() << " @ " << width;
            if (!fitted.isEmpty() && fitted != kEllipsis) {
                EXPECT_LE(measurer.width(fitted, font), width) << title.toStdString() << " @ " << width;
            }
        }
    }
}

TEST(TitleTruncator, aPastedMegabyteCostsAFewShortMeasurements)
{
    const FakeTextMeasurer words(7);
    QString prose;
    while (prose.size() < 1'000'000) {
        prose += QStringLiteral("lorem ipsum dolor sit amet ");
    }
    EXPECT_EQ(TitleTruncator::fit(prose, 129, QFont(), words), "lorem ipsum dolor…");
    EXPECT_LT(words.widthCalls(), 40);

    const FakeTextMeasurer characters(7);
    const QString solid(1'000'000, QLatin1Char('x'));
    EXPECT_EQ(TitleTruncator::fit(solid, 129, QFont(), characters), QString(17, QLatin1Char('x')) + kEllipsis);
    EXPECT_LT(characters.widthCalls(), 40);
}

TEST(TitleTruncator, aLongTextThatFitsIsStillMeasuredWhole)
{
    // Zero-width characters: the prefixes never settle it, the whole text does.
    const FakeTextMeasurer measurer(0);
    const QString wide(5000, QLatin1Char('x'));
    EXPECT_EQ(TitleTruncator::fit(wide, 1, QFont(), measurer), wide);
}

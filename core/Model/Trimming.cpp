/*
 * Trims blanks from both ends of a text under two definitions of blank, sharing one template that
 * walks inward from each end with a predicate and returns the text itself when neither end was
 * blank.
 */
#include "core/Model/Trimming.h"

namespace brindo {

namespace {

constexpr char16_t tab = 0x0009;
constexpr char16_t lineFeed = 0x000A;
constexpr char16_t carriageReturn = 0x000D;
constexpr char16_t nextLine = 0x0085;

template <typename Predicate>
QString trimmed(const QString& text, Predicate blank)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    // Stopping at start means an all-blank text yields an empty result.
    while (end > start && blank(text.at(end - 1)))
        --end;
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

} // namespace

bool isWhitespace(QChar c)
{
    return c.unicode() == tab || c.category() == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    // The range U+000A to U+000D also covers vertical tab and form feed.
    if (u == tab || (u >= lineFeed && u <= carriageReturn) || u == nextLine)
        return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString trimmedWhitespace(const QString& text)
{
    return trimmed(text, isWhitespace);
}

QString trimmedWhitespaceAndNewlines(const QString& text)
{
    return trimmed(text, isWhitespaceOrNewline);
}

} // namespace brindo

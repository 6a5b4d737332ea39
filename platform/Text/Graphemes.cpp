#include "platform/Text/Graphemes.h"

#include <algorithm>

namespace brindo {

namespace {
// Whether a boundary falls between two UTF-16 units depends only on the text
// before it and the character right after it (at most a surrogate pair).
constexpr qsizetype kLookahead = 2;
} // namespace

Graphemes::Graphemes(const QString& text)
    : text_(text)
    , finder_(QTextBoundaryFinder::Grapheme, text_)
{
    finder_.toStart();
}

std::optional<qsizetype> Graphemes::endOf(qsizetype count)
{
    if (count < 0) {
        return std::nullopt;
    }
    while (!finished_ && static_cast<qsizetype>(ends_.size()) <= count) {
        const qsizetype next = finder_.toNextBoundary();
        if (next <= 0) {
            finished_ = true;
            break;
        }
        ends_.push_back(next);
    }
    if (count < static_cast<qsizetype>(ends_.size())) {
        return ends_[static_cast<size_t>(count)];
    }
    return std::nullopt;
}

QString Graphemes::prefix(qsizetype count)
{
    const auto end = endOf(count);
    return end ? text_.left(*end) : text_;
}

QStringList Graphemes::split(const QString& text)
{
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

qsizetype Graphemes::count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() > 0) {
        ++characters;
    }
    return characters;
}

qsizetype Graphemes::boundaryAtOrBefore(const QString& text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size()) {
        return position;
    }
    // Only the text up to just past `position` decides, so a long text is not
    // examined beyond it.
    const QString window = text.left(position + kLookahead);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(position);
    if (finder.isAtBoundary()) {
        return position;
    }
    return std::max<qsizetype>(0, finder.toPreviousBoundary());
}

} // namespace brindo

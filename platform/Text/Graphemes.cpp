#include "platform/Text/Graphemes.h"

#include <algorithm>

namespace brindo {

namespace {

// Whether a boundary falls between two UTF-16 units depends only on the text
// before it and the character right after it (at most a surrogate pair).
constexpr qsizetype kLookahead = 2;
constexpr qsizetype kFirstWindow = 256;

// Regional indicators U+1F1E6 to U+1F1FF, as UTF-16 surrogate pairs.
constexpr char16_t kIndicatorHigh = 0xD83C;
constexpr char16_t kIndicatorLowFirst = 0xDDE6;
constexpr char16_t kIndicatorLowLast = 0xDDFF;
constexpr qsizetype kIndicatorLength = 2;

bool isRegionalIndicatorAt(const QString& text, qsizetype position)
{
    return position >= 0 && position + 1 < text.size() && text[position].unicode() == kIndicatorHigh
        && text[position + 1].unicode() >= kIndicatorLowFirst && text[position + 1].unicode() <= kIndicatorLowLast;
}

// Between two regional indicators.
bool isBetweenIndicators(const QString& text, qsizetype position)
{
    return isRegionalIndicatorAt(text, position) && isRegionalIndicatorAt(text, position - kIndicatorLength);
}

} // namespace

Graphemes::Graphemes(const QString& text)
    : text_(text)
{
}

std::optional<qsizetype> Graphemes::nextFinderBoundary()
{
    if (text_.isEmpty()) {
        return std::nullopt;
    }
    while (true) {
        if (window_ > 0) {
            const qsizetype next = finder_.toNextBoundary();
            // A boundary near the window's end may only be the window's end.
            const bool trusted = window_ == text_.size() || (next > 0 && next <= window_ - kLookahead);
            if (trusted) {
                if (next <= 0) {
                    return std::nullopt;
                }
                finderAt_ = next;
                return next;
            }
        }
        window_ = std::min(text_.size(), std::max(kFirstWindow, window_ * 2));
        finder_ = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text_.left(window_));
        finder_.setPosition(finderAt_);
    }
}

// Qt 6.4 pairs regional indicators wrongly after an emoji (a thumbs-up
// followed by two flags comes out as thumb, lone indicator, mixed pair, lone
// indicator). A run of indicators pairs up from its start, so between two of
// them we decide ourselves: a boundary exactly when an even number of the run
// lies before. Everywhere else Qt's boundaries stand.
bool Graphemes::isFlagBoundary(qsizetype position)
{
    qsizetype before = 0;
    if (lastIndicator_ == position - kIndicatorLength) {
        before = indicatorsBeforeLast_ + 1;
    } else {
        for (qsizetype at = position - kIndicatorLength; isRegionalIndicatorAt(text_, at); at -= kIndicatorLength) {
            ++before;
        }
    }
    lastIndicator_ = position;
    indicatorsBeforeLast_ = before;
    return before % 2 == 0;
}

std::optional<qsizetype> Graphemes::nextBoundary()
{
    qsizetype scanFrom = ends_.back() + 1;
    while (true) {
        if (!pendingFinderBoundary_) {
            pendingFinderBoundary_ = nextFinderBoundary();
            if (!pendingFinderBoundary_) {
                return std::nullopt;
            }
        }
        const qsizetype finderBoundary = *pendingFinderBoundary_;
        for (qsizetype at = scanFrom; at < finderBoundary; ++at) {
            if (isBetweenIndicators(text_, at) && isFlagBoundary(at)) {
                return at;
            }
        }
        pendingFinderBoundary_.reset();
        if (!isBetweenIndicators(text_, finderBoundary) || isFlagBoundary(finderBoundary)) {
            return finderBoundary;
        }
        scanFrom = finderBoundary + 1;
    }
}

std::optional<qsizetype> Graphemes::endOf(qsizetype count)
{
    if (count < 0) {
        return std::nullopt;
    }
    while (!finished_ && static_cast<qsizetype>(ends_.size()) <= count) {
        const auto next = nextBoundary();
        if (!next) {
            finished_ = true;
            break;
        }
        ends_.push_back(*next);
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
    Graphemes walker(text);
    qsizetype start = 0;
    for (qsizetype i = 1;; ++i) {
        const auto end = walker.endOf(i);
        if (!end) {
            break;
        }
        characters.append(text.mid(start, *end - start));
        start = *end;
    }
    return characters;
}

qsizetype Graphemes::count(const QString& text)
{
    Graphemes walker(text);
    qsizetype characters = 0;
    while (walker.endOf(characters + 1)) {
        ++characters;
    }
    return characters;
}

qsizetype Graphemes::boundaryAtOrBefore(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size()) {
        return position;
    }
    // Only the text up to just past `position` decides, so a long text is not
    // examined beyond it.
    Graphemes walker(text.left(position + kLookahead).toString());
    qsizetype boundary = 0;
    for (qsizetype i = 1;; ++i) {
        const auto end = walker.endOf(i);
        if (!end || *end > position) {
            return boundary;
        }
        boundary = *end;
    }
}

} // namespace brindo

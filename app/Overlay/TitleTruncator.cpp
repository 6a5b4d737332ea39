#include "app/Overlay/TitleTruncator.h"

#include "platform/Text/Graphemes.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brindo::TitleTruncator {

namespace {

const QLatin1String kWww("www.");

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether every character may stand in a URL as typed: the unreserved and
// reserved ASCII characters, and "%" only as the start of an escape.
bool hasOnlyUrlCharacters(const QString& text)
{
    static const QLatin1String kAllowedMarks("-._~:/?#[]@!$&'()*+,;=");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiLetter(c) || isAsciiDigit(c) || kAllowedMarks.contains(c)) {
            continue;
        }
        if (c == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// The host of an absolute http or https URL, exactly as typed (case kept, as
// QUrl would not); none when the text is no such URL or has no host.
std::optional<QString> webLinkHost(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !hasOnlyUrlCharacters(text)) {
        return std::nullopt;
    }
    const QString scheme = text.left(colon);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    const QString rest = text.mid(colon + 1);
    if (!rest.startsWith(QLatin1String("//"))) {
        return std::nullopt;
    }
    qsizetype authorityEnd = rest.size();
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(end, 2);
        if (at >= 0) {
            authorityEnd = std::min(authorityEnd, at);
        }
    }
    QString hostAndPort = rest.mid(2, authorityEnd - 2);
    hostAndPort = hostAndPort.mid(hostAndPort.lastIndexOf(u'@') + 1);

    QString host;
    QString port;
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        host = hostAndPort.mid(1, close - 1);
        const QString after = hostAndPort.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':')) {
            return std::nullopt;
        }
        port = after.mid(1);
    } else {
        const qsizetype portColon = hostAndPort.indexOf(u':');
        host = portColon < 0 ? hostAndPort : hostAndPort.left(portColon);
        port = portColon < 0 ? QString() : hostAndPort.mid(portColon + 1);
        if (host.contains(u'[') || host.contains(u']')) {
            return std::nullopt;
        }
    }
    for (const QChar c : port) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return host;
}

// The words of a text (split at spaces, runs of spaces counting as one), found
// lazily so that a megabyte-long title is only scanned as far as it is used.
class Words {
public:
    explicit Words(const QString& text) : text_(text) {}

    bool has(qsizetype count)
    {
        while (static_cast<qsizetype>(spans_.size()) < count && scanNext()) {
        }
        return static_cast<qsizetype>(spans_.size()) >= count;
    }

    // The first `count` words joined by single spaces.
    QString joined(qsizetype count)
    {
        has(count);
        QString result;
        for (qsizetype i = 0; i < count && i < static_cast<qsizetype>(spans_.size()); ++i) {
            if (i > 0) {
                result += u' ';
            }
            const auto [start, length] = spans_[static_cast<size_t>(i)];
            result += QStringView(text_).mid(start, length);
        }
        return result;
    }

private:
    bool scanNext()
    {
        while (position_ < text_.size() && text_[position_] == u' ') {
            ++position_;
        }
        if (position_ >= text_.size()) {
            return false;
        }
        const qsizetype start = position_;
        while (position_ < text_.size() && text_[position_] != u' ') {
            ++position_;
        }
        spans_.emplace_back(start, position_ - start);
        return true;
    }

    const QString& text_;
    qsizetype position_ = 0;
    std::vector<std::pair<qsizetype, qsizetype>> spans_;
};

// Texts longer than this are first measured by growing prefixes.
constexpr qsizetype kFirstProbeLength = 64;
constexpr qsizetype kProbeGrowth = 4;

// Whether `text` is at most `width` wide. Widths only grow as text is added,
// so a prefix that is already too wide settles a long text without measuring
// all of it: a pasted megabyte costs a few short measurements.
bool fitsWithin(const QString& text, double width, const QFont& font, const TextMeasurer& measurer)
{
    for (qsizetype probe = kFirstProbeLength; probe < text.size(); probe *= kProbeGrowth) {
        const qsizetype cut = Graphemes::boundaryAtOrBefore(text, probe);
        if (cut > 0 && !(measurer.width(text.left(cut), font) <= width)) {
            return false;
        }
    }
    return measurer.width(text, font) <= width;
}

// The largest n for which fits(n) holds, given that fits(0) holds and that
// fits turns false for good once it does: galloping up from 1, then halving
// the gap, so the cost follows the answer rather than the text.
qsizetype longestFitting(const std::function<bool(qsizetype)>& fits)
{
    qsizetype good = 0;
    qsizetype bad = 1;
    while (fits(bad)) {
        good = bad;
        bad *= 2;
    }
    while (bad - good > 1) {
        const qsizetype middle = good + (bad - good) / 2;
        if (fits(middle)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return good;
}

} // namespace

QString displayText(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.contains(u' ')) {
        return trimmed;
    }
    std::optional<QString> host = webLinkHost(trimmed);
    if (!host) {
        return trimmed;
    }
    // A host that is nothing but "www." keeps it, so the wing never goes blank.
    if (host->startsWith(kWww) && host->size() > kWww.size()) {
        host->remove(0, kWww.size());
    }
    return *host;
}

QString fit(const QString& title, double width, const QFont& font, const TextMeasurer& measurer)
{
    const QString text = displayText(title);
    const auto fits = [&](const QString& candidate) { return fitsWithin(candidate, width, font, measurer); };
    if (fits(text)) {
        return text;
    }

    Words words(text);
    const qsizetype keptWords = longestFitting([&](qsizetype count) {
        return words.has(count) && fits(words.joined(count) + kEllipsis);
    });
    if (keptWords > 0) {
        return words.joined(keptWords) + kEllipsis;
    }

    Graphemes characters(text);
    const qsizetype keptCharacters = longestFitting([&](qsizetype count) {
        return characters.endOf(count) && fits(characters.prefix(count) + kEllipsis);
    });
    return characters.prefix(keptCharacters) + kEllipsis;
}

} // namespace brindo::TitleTruncator

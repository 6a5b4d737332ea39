#include "app/Overlay/Model/TitleTruncator.h"

#include "platform/Text/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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

    // The first `count` words (at least one) joined by single spaces: a view
    // into the text where they already stand that way, else built in `scratch`.
    QStringView joined(qsizetype count, QString& scratch)
    {
        has(count);
        count = std::min<qsizetype>(count, static_cast<qsizetype>(spans_.size()));
        if (count == 0) {
            return {};
        }
        const Span& first = spans_.front();
        const Span& last = spans_[static_cast<size_t>(count - 1)];
        if (count <= firstWideGap_) {
            return QStringView(text_).mid(first.start, last.start + last.length - first.start);
        }
        scratch.clear();
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) {
                scratch += u' ';
            }
            const Span& span = spans_[static_cast<size_t>(i)];
            scratch += QStringView(text_).mid(span.start, span.length);
        }
        return scratch;
    }

private:
    struct Span {
        qsizetype start;
        qsizetype length;
    };

    bool scanNext()
    {
        const qsizetype gapStart = position_;
        while (position_ < text_.size() && text_[position_] == u' ') {
            ++position_;
        }
        if (position_ >= text_.size()) {
            return false;
        }
        if (!spans_.empty() && position_ - gapStart > 1 && firstWideGap_ > static_cast<qsizetype>(spans_.size())) {
            firstWideGap_ = static_cast<qsizetype>(spans_.size());
        }
        const qsizetype start = position_;
        while (position_ < text_.size() && text_[position_] != u' ') {
            ++position_;
        }
        spans_.push_back({start, position_ - start});
        return true;
    }

    const QString& text_;
    qsizetype position_ = 0;
    std::vector<Span> spans_;
    // How many words stand before the first run of several spaces.
    qsizetype firstWideGap_ = std::numeric_limits<qsizetype>::max();
};

// Texts longer than this are first measured by growing prefixes.
constexpr qsizetype kFirstProbeLength = 64;
constexpr qsizetype kProbeGrowth = 4;

// Whether `body` followed by `suffix` is at most `width` wide. Widths only
// grow as text is added, so a prefix of the body that is already too wide
// settles a long text without measuring (or even copying) all of it: a pasted
// megabyte costs a few short measurements.
bool fitsWithin(QStringView body, QStringView suffix, double width, const QFont& font, const TextMeasurer& measurer)
{
    for (qsizetype probe = kFirstProbeLength; probe < body.size(); probe *= kProbeGrowth) {
        const qsizetype cut = Graphemes::boundaryAtOrBefore(body, probe);
        if (cut > 0 && !(measurer.width(body.left(cut).toString(), font) <= width)) {
            return false;
        }
    }
    QString whole;
    whole.reserve(body.size() + suffix.size());
    whole.append(body).append(suffix);
    return measurer.width(whole, font) <= width;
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
    const QString ellipsis(kEllipsis);
    const auto fits = [&](QStringView body, QStringView suffix) {
        return fitsWithin(body, suffix, width, font, measurer);
    };
    if (fits(text, {})) {
        return text;
    }

    Words words(text);
    QString scratch;
    const qsizetype keptWords = longestFitting([&](qsizetype count) {
        return words.has(count) && fits(words.joined(count, scratch), ellipsis);
    });
    if (keptWords > 0) {
        return words.joined(keptWords, scratch).toString() + ellipsis;
    }

    Graphemes characters(text);
    const qsizetype keptCharacters = longestFitting([&](qsizetype count) {
        const auto end = characters.endOf(count);
        return end && fits(QStringView(text).left(*end), ellipsis);
    });
    return text.left(*characters.endOf(keptCharacters)) + ellipsis;
}

QString wrappable(const QString& title, double width)
{
    const double perLine = std::max(1.0, std::ceil(std::max(0.0, width) / kNarrowestAdvance));
    const auto limit = static_cast<qsizetype>(perLine * kMaximumWrappedLines);
    if (title.size() <= limit) {
        return title;
    }
    return title.left(Graphemes::boundaryAtOrBefore(title, limit)) + kEllipsis;
}

double maximumWrappedHeight(double lineHeight)
{
    return lineHeight * kMaximumWrappedLines;
}

} // namespace brindo::TitleTruncator

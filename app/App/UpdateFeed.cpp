#include "app/App/UpdateFeed.h"

#include "app/App/UpdateFeedError.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

namespace brindo::UpdateFeed {

namespace {

// Nine digits at most per part: every part fits the comparison's numbers.
const QRegularExpression kVersionPattern(
    QStringLiteral("^[vV]?[0-9]{1,9}(\\.[0-9]{1,9}){0,5}(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?$"));
// An IPv4 address in 127.0.0.0/8 in the one form every resolver reads alike:
// four decimal numbers 0 to 255 without leading zeros. Shorter, hexadecimal,
// octal or single-number forms (127.1, 0x7f.0.0.1, 0177.0.0.1, 2130706433)
// are read differently by different programs, and 127.0.0.256 is no address
// at all but a name that a name server or /etc/hosts may send anywhere.
const QRegularExpression kLoopbackIPv4(QStringLiteral(
    "^127(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));

// The host as `address` writes it, between "//" and the port: what the user
// meant, before any parser turns it into something else. None when the
// address carries user info, which plain http to this machine never needs
// and which hides the real host after an '@'.
std::optional<QStringView> writtenHost(QStringView address)
{
    const qsizetype slashes = address.indexOf(QLatin1String("://"));
    if (slashes < 0) {
        return std::nullopt;
    }
    QStringView authority = address.mid(slashes + 3);
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0) {
            authority.truncate(at);
        }
    }
    if (authority.contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    const qsizetype hostEnd = authority.startsWith(QLatin1Char('['))
        ? authority.indexOf(QLatin1Char(']')) + 1
        : authority.indexOf(QLatin1Char(':'));
    return hostEnd <= 0 ? authority : authority.left(hostEnd);
}

// This machine, named by a literal loopback address exactly as the address
// writes it, or as localhost: nothing a lookup could answer otherwise.
// `host` is the host the parsed address will connect to (QUrl keeps hosts in
// lower case and IPv6 without brackets); it must be the one written.
bool isLoopback(QStringView address, const QString& host)
{
    const std::optional<QStringView> written = writtenHost(address);
    if (!written) {
        return false;
    }
    if (written->compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return host == QLatin1String("localhost");
    }
    if (*written == QLatin1String("[::1]")) {
        return host == QLatin1String("::1");
    }
    return kLoopbackIPv4.match(*written).hasMatch() && host == *written;
}

// The release's version: the short version string beats the build version,
// and an element beats an enclosure attribute.
struct ItemFields {
    QString shortVersion;
    QString buildVersion;
    QString enclosureShortVersion;
    QString enclosureBuildVersion;
    QString link;

    QString version() const
    {
        for (const QString* text : {&shortVersion, &enclosureShortVersion, &buildVersion, &enclosureBuildVersion}) {
            if (!text->trimmed().isEmpty()) {
                return text->trimmed();
            }
        }
        return {};
    }
};

// Splits "1.2.3-beta2" into the dotted release parts and the pre-release tag.
std::pair<QStringList, QString> split(const QString& version)
{
    QString text = version.trimmed();
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive)) {
        text.remove(0, 1);
    }
    QString tag;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        tag = text.mid(dash + 1);
        text.truncate(dash);
    }
    return {text.split(QLatin1Char('.')), tag};
}

int comparePart(const QString& a, const QString& b)
{
    bool aIsNumber = false;
    bool bIsNumber = false;
    const qulonglong aNumber = a.toULongLong(&aIsNumber);
    const qulonglong bNumber = b.toULongLong(&bIsNumber);
    if (aIsNumber && bIsNumber) {
        return aNumber < bNumber ? -1 : (aNumber > bNumber ? 1 : 0);
    }
    if (aIsNumber != bIsNumber) {
        return aIsNumber ? 1 : -1;
    }
    return a.compare(b, Qt::CaseInsensitive);
}

// What the address rule makes of a text: the address, or why not.
struct Verdict {
    std::optional<QUrl> url;
    QString rule;
};

// What makes the parser refuse an address that holds a space or a control
// character, which a web address holds only percent-encoded (%20): named, as
// "not a web address" would leave the user looking for what is wrong. The
// address is shown with its control characters escaped, so the character is
// named by its code too.
std::optional<QString> strayCharacter(QStringView address)
{
    for (const QChar character : address) {
        if (character == QLatin1Char(' ')) {
            return QStringLiteral("it holds a space, which a web address writes as %20");
        }
        if (character.category() == QChar::Other_Control) {
            return QStringLiteral("it holds a control character (U+%1), which a web address writes percent-encoded")
                .arg(QString::number(character.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
    }
    return std::nullopt;
}

Verdict judge(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() > kMaximumPageLength) {
        return {std::nullopt, QStringLiteral("an address may be at most %1 characters long").arg(kMaximumPageLength)};
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return {std::nullopt, strayCharacter(trimmed).value_or(QStringLiteral("it is not a web address with a host"))};
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return {url, {}};
    }
    if (scheme != QLatin1String("http")) {
        return {std::nullopt, QStringLiteral("only https is allowed, or plain http to this machine")};
    }
    if (isLoopback(trimmed, url.host())) {
        return {url, {}};
    }
    if (!url.userInfo().isEmpty()) {
        return {std::nullopt,
            QStringLiteral("plain http is allowed only to this machine, written without a user name before an '@' "
                           "(this address goes to %1)")
                .arg(url.host())};
    }
    return {std::nullopt,
        QStringLiteral("plain http is allowed only to this machine written as 127.x.y.z with four decimal numbers "
                       "without leading zeros, [::1] or localhost")};
}

// The address as written, fit to show in one line of the log or of
// configure's output: a server may have written it, so no line breaks, other
// control characters or direction overrides (percent-encoded instead), and
// not too long.
QString shown(const QString& text)
{
    QString trimmed = text.trimmed();
    const bool cut = trimmed.size() > kMaximumShownAddressLength;
    trimmed.truncate(kMaximumShownAddressLength);
    if (cut && trimmed.back().isHighSurrogate()) {
        trimmed.chop(1);
    }
    QString result;
    for (const QChar character : std::as_const(trimmed)) {
        switch (character.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            result += QString::fromLatin1(QString(character).toUtf8().toPercentEncoding());
            break;
        default:
            result += character;
            break;
        }
    }
    return cut ? result + QStringLiteral("…") : result;
}

} // namespace

bool isPlausibleVersion(const QString& text)
{
    return text.size() <= kMaximumVersionLength && kVersionPattern.match(text).hasMatch();
}

std::optional<QUrl> secureAddress(const QString& text)
{
    return judge(text).url;
}

std::optional<QString> refusal(const QString& text)
{
    const Verdict verdict = judge(text);
    if (verdict.url) {
        return std::nullopt;
    }
    return QStringLiteral("%1 is refused: %2").arg(shown(text), verdict.rule);
}

int compareVersions(const QString& a, const QString& b)
{
    const auto [aParts, aTag] = split(a);
    const auto [bParts, bTag] = split(b);
    const qsizetype count = std::max(aParts.size(), bParts.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype index = 0; index < count; ++index) {
        const QString& aPart = index < aParts.size() ? aParts[index] : zero;
        const QString& bPart = index < bParts.size() ? bParts[index] : zero;
        const int order = comparePart(aPart, bPart);
        if (order != 0) {
            return order;
        }
    }
    if (aTag.isEmpty() != bTag.isEmpty()) {
        return aTag.isEmpty() ? 1 : -1;
    }
    return comparePart(aTag, bTag);
}

std::vector<Release> parse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    std::vector<ItemFields> items;
    QString channelLink;
    bool sawRss = false;
    // Where the reader is: inside an item, and the name of the element whose
    // text is being read.
    bool inItem = false;
    int depthInItem = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (!sawRss) {
                if (name != QLatin1String("rss")) {
                    throw UpdateFeedError(QStringLiteral("the feed is not an RSS document"));
                }
                sawRss = true;
                continue;
            }
            if (name == QLatin1String("item")) {
                inItem = true;
                depthInItem = 0;
                items.emplace_back();
                continue;
            }
            if (inItem) {
                ++depthInItem;
                ItemFields& item = items.back();
                if (depthInItem != 1) {
                    continue;
                }
                if (name == QLatin1String("enclosure")) {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    for (const QXmlStreamAttribute& attribute : attributes) {
                        if (attribute.name() == QLatin1String("shortVersionString")) {
                            item.enclosureShortVersion = attribute.value().toString();
                        } else if (attribute.name() == QLatin1String("version")) {
                            item.enclosureBuildVersion = attribute.value().toString();
                        }
                    }
                } else if (name == QLatin1String("shortVersionString")) {
                    item.shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    --depthInItem;
                } else if (name == QLatin1String("version")) {
                    item.buildVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    --depthInItem;
                } else if (name == QLatin1String("link")) {
                    item.link = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    --depthInItem;
                }
            } else if (name == QLatin1String("link") && channelLink.isEmpty()) {
                channelLink = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement && inItem) {
            if (depthInItem == 0) {
                inItem = false;
            } else {
                --depthInItem;
            }
        }
    }
    if (reader.hasError()) {
        throw UpdateFeedError(QStringLiteral("the feed is not well-formed: %1").arg(reader.errorString()));
    }
    if (!sawRss) {
        throw UpdateFeedError(QStringLiteral("the feed is empty"));
    }

    std::vector<Release> releases;
    for (const ItemFields& item : items) {
        const QString version = item.version();
        if (version.isEmpty()) {
            continue;
        }
        // Said by the server and shown in an alert: a version that is no
        // version makes the feed unreadable, it is not an old release.
        if (!isPlausibleVersion(version)) {
            throw UpdateFeedError(QStringLiteral("the feed names a version that is not a version number (%1 characters)")
                                      .arg(version.size()));
        }
        std::optional<QUrl> page = secureAddress(item.link);
        if (!page) {
            page = secureAddress(channelLink);
        }
        releases.push_back({version, page});
    }
    return releases;
}

std::optional<Release> newest(const std::vector<Release>& releases)
{
    std::optional<Release> best;
    for (const Release& release : releases) {
        if (!best || compareVersions(release.version, best->version) > 0) {
            best = release;
        }
    }
    return best;
}

} // namespace brindo::UpdateFeed

#include "app/App/UpdateFeed.h"

#include "app/App/UpdateFeedError.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace brindo::UpdateFeed {

namespace {

// Nine digits at most per part: every part fits the comparison's numbers.
const QRegularExpression kVersionPattern(
    QStringLiteral("^[vV]?[0-9]{1,9}(\\.[0-9]{1,9}){0,5}(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?$"));
const QRegularExpression kLoopbackIPv4(QStringLiteral("^127\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));

// This machine, named by a literal address (QUrl keeps hosts in lower case
// and IPv6 without brackets) or as localhost.
bool isLoopback(const QString& host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("::1") || kLoopbackIPv4.match(host).hasMatch();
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

} // namespace

bool isPlausibleVersion(const QString& text)
{
    return text.size() <= kMaximumVersionLength && kVersionPattern.match(text).hasMatch();
}

std::optional<QUrl> secureAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() > kMaximumPageLength) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()))) {
        return url;
    }
    return std::nullopt;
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

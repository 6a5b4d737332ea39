#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace brindo {

// The update feed: an RSS channel in the appcast style, one item per release.
// An item names its version in <sparkle:shortVersionString> (or
// <sparkle:version>), as an element or as an attribute of its <enclosure>,
// and its download page in <link>; the channel's <link> stands in for an item
// without one. Only the version and the page are read: nothing is downloaded.
namespace UpdateFeed {

struct Release {
    QString version;
    // The web page to get it from; only http and https pages are kept.
    std::optional<QUrl> page;

    bool operator==(const Release&) const = default;
};

// The releases of a feed, in the feed's order; items without a version are
// skipped. Throws UpdateFeedError when the text is not well-formed XML or not
// an RSS feed.
std::vector<Release> parse(const QByteArray& xml);

// The release with the highest version, the first of equals; none when empty.
std::optional<Release> newest(const std::vector<Release>& releases);

// Compares two version texts part by part ("1.10" > "1.9", "1.2" == "1.2.0");
// a number beats text, and a pre-release ("1.2-beta") comes before its
// release. Negative, zero or positive as `a` is older, the same or newer.
int compareVersions(const QString& a, const QString& b);

} // namespace UpdateFeed

} // namespace brindo

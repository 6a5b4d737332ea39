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
// The feed comes from a server: what it says is bounded before anyone shows it.
namespace UpdateFeed {

// The longest version text a feed may name; anything longer is not a version.
constexpr qsizetype kMaximumVersionLength = 32;
// The longest download page address kept.
constexpr qsizetype kMaximumPageLength = 2048;

struct Release {
    QString version;
    // The web page to get it from; only secure addresses are kept (see below).
    std::optional<QUrl> page;

    bool operator==(const Release&) const = default;
};

// The releases of a feed, in the feed's order; items without a version are
// skipped. Throws UpdateFeedError when the text is not well-formed XML, not
// an RSS feed, or names a version that is not a plausible version number.
std::vector<Release> parse(const QByteArray& xml);

// Whether `text` is a version number a feed may name: an optional "v", one to
// six dot-separated numbers of at most nine digits, and an optional "-" tag of
// ASCII letters, digits and dots ("1.2.0", "v2", "1.3.0-beta.2"); at most
// kMaximumVersionLength characters in all.
bool isPlausibleVersion(const QString& text);

// The address an update check may fetch or open: https, or plain http only to
// this machine, for a local test server. Anyone on the path could replace a
// plain http feed, and with it the download page. This machine is a loopback
// address as written, never a name to look up: 127.x.y.z as four decimal
// numbers 0 to 255 without leading zeros, [::1], or localhost; with a port
// or not, and without user info. None for any other address, or one longer
// than kMaximumPageLength.
std::optional<QUrl> secureAddress(const QString& text);

// Why secureAddress refuses `text`: the address as written (shortened when
// long, control characters escaped) and the rule it breaks, such as
// "http://127.1/ is refused: plain http is allowed only to this machine
// written as 127.x.y.z with four decimal numbers without leading zeros, [::1]
// or localhost". None when secureAddress accepts it.
std::optional<QString> refusal(const QString& text);

// The most of a refused address a reason shows.
constexpr qsizetype kMaximumShownAddressLength = 200;

// The release with the highest version, the first of equals; none when empty.
std::optional<Release> newest(const std::vector<Release>& releases);

// Compares two version texts part by part ("1.10" > "1.9", "1.2" == "1.2.0");
// a number beats text, and a pre-release ("1.2-beta") comes before its
// release. Negative, zero or positive as `a` is older, the same or newer.
int compareVersions(const QString& a, const QString& b);

} // namespace UpdateFeed

} // namespace brindo

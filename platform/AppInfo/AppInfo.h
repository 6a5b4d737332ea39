#pragma once

#include <QString>

#include <optional>

namespace brindo {

// What the installed program knows about itself: its identifier, its version
// and where its update feed lives. `cmake --install` writes these beside the
// program as <prefix>/share/brindo/app-info.json, a JSON object such as
//
//     {"identifier": "app.brindo.Brindo", "version": "0.1.0",
//      "feedURL": "https://example.org/appcast.xml", "publicKey": "..."}
//
// Every entry may be missing; an entry that is not a non-empty text counts as
// missing. The program run from the build tree has no such file: that is the
// bare executable, with no identifier, no version and no updater.
struct AppInfo {
    std::optional<QString> identifier;
    std::optional<QString> shortVersion;
    std::optional<QString> feedUrl;
    std::optional<QString> publicKey;

    bool operator==(const AppInfo&) const = default;

    static constexpr const char* kFileName = "app-info.json";
    static constexpr const char* kIdentifierKey = "identifier";
    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kFeedUrlKey = "feedURL";
    static constexpr const char* kPublicKeyKey = "publicKey";

    // The updater runs only when both of its entries are present.
    bool hasUpdaterConfiguration() const { return feedUrl.has_value() && publicKey.has_value(); }

    // Where the file lies for a program in `executableDir` (<prefix>/bin):
    // <prefix>/share/brindo/app-info.json.
    static QString filePath(const QString& executableDir);

    // Reads the file at `path`. A missing, unreadable or malformed file gives
    // an empty AppInfo; reading never fails.
    static AppInfo read(const QString& path);
    // Reads the file beside the running program (needs a QCoreApplication).
    static AppInfo installed();

    // The file's text for these entries (missing entries are left out).
    QByteArray toJson() const;
    // Parses the file's text; anything but a JSON object gives an empty AppInfo.
    static AppInfo fromJson(const QByteArray& json);
};

} // namespace brindo

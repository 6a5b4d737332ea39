/*
 * Locates, reads and writes the installed program's JSON description. read rejects an unopenable
 * file or one over 64 KiB and hands the bytes to fromJson, which keeps only string entries that
 * are non-empty once trimmed. toJson writes back only present entries, so such an AppInfo survives
 * a round trip unchanged.
 */
#include "platform/AppInfo/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace brindo {

namespace {

// The file is small; anything far larger is not ours and is not read.
constexpr qint64 kMaximumFileSize = 64 * 1024;

std::optional<QString> entry(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    // Trimming comes before the emptiness check, so "   " counts as missing; numbers, null and
    // nested values already gave nullopt above.
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

void put(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

} // namespace

QString AppInfo::filePath(const QString& executableDir)
{
    // cleanPath folds the "..": for /usr/bin this gives /usr/share/brindo/app-info.json.
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/brindo/") + QLatin1String(kFileName));
}

AppInfo AppInfo::read(const QString& path)
{
    QFile file(path);
    // The size is checked before reading so an oversized file is never loaded, and the read itself
    // is capped at the same limit.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileSize) {
        return {};
    }
    return fromJson(file.read(kMaximumFileSize));
}

AppInfo AppInfo::installed()
{
    return read(filePath(QCoreApplication::applicationDirPath()));
}

QByteArray AppInfo::toJson() const
{
    QJsonObject object;
    put(object, kIdentifierKey, identifier);
    put(object, kVersionKey, shortVersion);
    put(object, kFeedUrlKey, feedUrl);
    put(object, kPublicKeyKey, publicKey);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

AppInfo AppInfo::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error and a top-level array both give the default AppInfo with every entry missing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    return {
        .identifier = entry(object, kIdentifierKey),
        .shortVersion = entry(object, kVersionKey),
        .feedUrl = entry(object, kFeedUrlKey),
        .publicKey = entry(object, kPublicKeyKey),
    };
}

} // namespace brindo

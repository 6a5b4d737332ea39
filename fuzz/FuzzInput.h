#pragma once

// Helpers shared by the fuzz targets: turning the fuzzer's bytes into the
// texts and numbers a reader meets, and failing loudly when a reader breaks
// one of its promises.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brindo::fuzz {

// Text as it arrives from a file or a database: UTF-8, malformed sequences
// included.
inline QString utf8Text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Text as it arrives from typing or from Qt: UTF-16 code units, lone
// surrogates and all.
inline QString utf16Text(const std::string& bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    for (size_t index = 0; index + 1 < bytes.size(); index += 2)
        text.append(QChar(char16_t(uint8_t(bytes[index]) | (uint8_t(bytes[index + 1]) << 8))));
    return text;
}

// One text of either kind, the kind picked by the input.
inline QString anyText(FuzzedDataProvider& data, size_t maxBytes)
{
    const bool wide = data.ConsumeBool();
    const std::string bytes = data.ConsumeRandomLengthString(maxBytes);
    return wide ? utf16Text(bytes) : utf8Text(bytes);
}

inline QString remainingText(FuzzedDataProvider& data)
{
    const bool wide = data.ConsumeBool();
    const std::string bytes = data.ConsumeRemainingBytesAsString();
    return wide ? utf16Text(bytes) : utf8Text(bytes);
}

// A broken promise: say which, with the text that broke it, and stop so that
// libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* promise, const QString& detail = {})
{
    std::fprintf(stderr, "\nbroken promise: %s\n  %s\n", promise, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char* promise, const QString& detail = {})
{
    if (!holds)
        fail(promise, detail);
}

// How a text shows in a failure message: escaped, so invisible characters show.
inline QString shown(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + u'"';
}

} // namespace brindo::fuzz

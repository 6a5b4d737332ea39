#pragma once

#include <QDateTime>
#include <QString>

#include <ostream>

// Readable gtest failures for Qt values; gtest finds these beside the types.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDateTime& instant, std::ostream* out)
{
    *out << instant.toString(Qt::ISODateWithMs).toStdString();
}

#pragma once

#include "support/ScopedEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

namespace brindo::fixtures {

inline const QTimeZone newYork{"America/New_York"};
inline const QTimeZone berlin{"Europe/Berlin"};
inline const QTimeZone lordHowe{"Australia/Lord_Howe"}; // moves by half an hour

inline QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Points TZ elsewhere for one test and puts it back afterwards.
class ScopedSystemZone : public test::ScopedEnvironment {
public:
    explicit ScopedSystemZone(const QByteArray& zone) : ScopedEnvironment("TZ", zone) {}
};

} // namespace brindo::fixtures

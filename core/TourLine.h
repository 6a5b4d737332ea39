#pragma once

#include "platform/Geometry/Geometry.h"

#include <QString>

namespace brindo {

// A line the character says in the speech bubble and how long it stays.
// The idle check-ins use it too.
struct TourLine {
    // Wherever it stands in a text, the bubble shows an arrow from the pointer
    // to the character.
    static const QString arrowToGhost;

    QString text;
    double seconds = 0;

    // One of eight arrows pointing from `from` towards `to` (y grows upwards).
    static QString arrow(Point from, Point to);

    // The text with every arrow marker turned into the arrow from `from`
    // (the pointer) to `at` (the character).
    QString textAimedFrom(Point from, Point at) const;

    bool operator==(const TourLine&) const = default;
};

inline const QString TourLine::arrowToGhost = QStringLiteral("{\u2192ghost}");

} // namespace brindo

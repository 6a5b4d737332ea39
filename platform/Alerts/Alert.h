#pragma once

#include <QString>
#include <QStringList>

namespace brindo {

// A modal message to the user: a short message, an explanation under it and
// its buttons, the first being the default.
struct Alert {
    enum class Style { informational, warning, critical };

    Style style = Style::informational;
    QString message;
    QString informativeText;
    QStringList buttons;

    bool operator==(const Alert&) const = default;
};

} // namespace brindo

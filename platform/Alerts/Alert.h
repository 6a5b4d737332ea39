#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brindo {

// A modal message to the user: a short message, an explanation under it and
// its buttons, the first being the default unless `defaultButton` says
// otherwise.
struct Alert {
    enum class Style { informational, warning, critical };

    Style style = Style::informational;
    QString message;
    QString informativeText;
    QStringList buttons;
    // The button Return presses. A choice that loses something is never it:
    // a key pressed by habit must not lose the user's text.
    int defaultButton = 0;
    // The button Escape and closing the alert answer. Without one, the one
    // button, or the second of two, does.
    std::optional<int> cancelButton = std::nullopt;

    bool operator==(const Alert&) const = default;
};

} // namespace brindo

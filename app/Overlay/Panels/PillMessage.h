#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace brindo {

// What the message pill shows: a line of text and the buttons under it.
struct PillMessage {
    enum class Button { done, plusTen, dismiss };

    QString text;
    // In display order; a reminder has none.
    std::vector<Button> buttons;

    bool operator==(const PillMessage&) const = default;

    // "your 30m is up. still on it?" with done, +10m and dismiss; "time"
    // stands in for a task without a length.
    static PillMessage timeUp(std::optional<int> durationMinutes);
    // No text, no buttons: what the pill holds before anything was shown.
    static PillMessage empty() { return {}; }
};

// The raw value, which is also the button's label: "done", "+10m", "dismiss".
QString toString(PillMessage::Button button);
// The button of a raw value; none for anything else.
std::optional<PillMessage::Button> pillButtonFromString(const QString& raw);

} // namespace brindo

/*
 * Builds the time-up pill message and converts its buttons to and from their raw strings, using
 * one label per button for both directions.
 */
#include "app/Overlay/Panels/PillMessage.h"

#include "core/Model/TitleParser.h"

namespace brindo {

PillMessage PillMessage::timeUp(std::optional<int> durationMinutes)
{
    const QString length = durationMinutes ? TitleParser::formatMinutes(*durationMinutes) : QStringLiteral("time");
    return {QStringLiteral("your %1 is up. still on it?").arg(length), {Button::done, Button::plusTen, Button::dismiss}};
}

QString toString(PillMessage::Button button)
{
    switch (button) {
    case PillMessage::Button::done:
        return QStringLiteral("done");
    case PillMessage::Button::plusTen:
        return QStringLiteral("+10m");
    case PillMessage::Button::dismiss:
        return QStringLiteral("dismiss");
    }
    // Reached only for a value outside the three enumerators, which yields an empty string.
    return {};
}

std::optional<PillMessage::Button> pillButtonFromString(const QString& raw)
{
    // Parsing compares against toString, so a raw value matches only an exact label, case
    // included.
    for (const auto button : {PillMessage::Button::done, PillMessage::Button::plusTen, PillMessage::Button::dismiss}) {
        if (toString(button) == raw) {
            return button;
        }
    }
    return std::nullopt;
}

} // namespace brindo

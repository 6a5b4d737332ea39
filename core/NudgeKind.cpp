/*
 * Maps each nudge kind to its raw text and back; parsing compares against toString for each kind,
 * so both directions cannot drift apart.
 */
#include "core/NudgeKind.h"

namespace brindo {

QString toString(NudgeKind kind)
{
    switch (kind) {
    case NudgeKind::timeUp:
        return QStringLiteral("timeUp");
    case NudgeKind::scheduled:
        return QStringLiteral("scheduled");
    }
    return {};
}

std::optional<NudgeKind> nudgeKindFromString(const QString& text)
{
    for (const auto kind : {NudgeKind::timeUp, NudgeKind::scheduled}) {
        if (text == toString(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace brindo

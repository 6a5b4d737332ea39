#pragma once

#include <QString>

#include <optional>

namespace brindo {

// Why a task asks for attention: its focus timer ran out, or its reminder came.
enum class NudgeKind { timeUp, scheduled };

// The raw texts "timeUp" and "scheduled"; any other text builds nothing.
QString toString(NudgeKind kind);
std::optional<NudgeKind> nudgeKindFromString(const QString& text);

} // namespace brindo

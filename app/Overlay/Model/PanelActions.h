#pragma once

#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/EditTarget.h"

#include <QString>

#include <functional>
#include <optional>

namespace brindo {

// Everything the user does in the expanded list leaves through this table; the
// views never change the task list themselves. Every field does nothing until
// someone fills it (warningBeforeAdding gives no warning), so a list built
// before start-up has finished is inert. A task without an id is passed as -1.
struct PanelActions {
    // A row's tick: done (true) or open again (false).
    std::function<void(qint64 taskId, bool done)> setDone = [](qint64, bool) {};
    // An inline title edit was saved; the text is parsed again.
    std::function<void(qint64 taskId, const QString& text)> rename = [](qint64, const QString&) {};
    // A row's delete control or a leftover's let-it-go ("delete" is taken by C++).
    std::function<void(qint64 taskId)> deleteTask = [](qint64) {};
    // A leftover's add-to-today control.
    std::function<void(qint64 taskId)> bringIn = [](qint64) {};
    std::function<void()> bringInAll = [] {};
    // The leftovers header's fold control.
    std::function<void(bool open)> setLeftoversOpen = [](bool) {};
    // Folding hides the leftovers for the given day.
    std::function<void(const QString& dayKey)> hideLeftovers = [](const QString&) {};
    // A reorder drop or a move-up: the task's new position, 0 first.
    std::function<void(qint64 taskId, int index)> move = [](qint64, int) {};
    // The add row submitted its text. True when a task was really added; on
    // false the row keeps the typed text so nothing is lost.
    std::function<bool(const QString& text)> add = [](const QString&) { return false; };
    // Asked before add: the warning to show first, or none.
    std::function<std::optional<QString>(const QString& text)> warningBeforeAdding =
        [](const QString&) -> std::optional<QString> { return std::nullopt; };
    std::function<void(const std::optional<QString>& warning)> setAddWarning = [](const std::optional<QString>&) {};
    // A title or the add row takes typing; none ends editing.
    std::function<void(const std::optional<EditTarget>& target)> setEditing = [](const std::optional<EditTarget>&) {};
    // A reorder drag started (true) or ended (false).
    std::function<void(bool reordering)> setReordering = [](bool) {};
    std::function<void()> openSettings = [] {};
    // The swatch row picked a scheme.
    std::function<void(Colorway colorway)> setColorway = [](Colorway) {};
};

} // namespace brindo

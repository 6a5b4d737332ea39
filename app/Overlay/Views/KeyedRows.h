#pragma once

#include "app/Overlay/Views/Retire.h"
#include "core/Model/TaskItem.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace brindo {

// The row views of a list, one per task, kept by task across rebuilds: a row
// whose task is still shown keeps its view (and with it the hover, a drag or
// an open editor); the view of a task gone is retired, since it may be going
// from inside its own click.
template <typename Row>
class KeyedRows {
public:
    // A task's key: its id, or its place for one never saved.
    static qint64 key(const TaskItem& task, size_t index)
    {
        return task.id ? *task.id : std::numeric_limits<qint64>::min() + static_cast<qint64>(index);
    }

    // The rows for `keys`, in order: a key shown before keeps its view, which
    // `update` hands the new fields; a new key gets the view `make` builds.
    void rebuild(const std::vector<qint64>& keys, const std::function<Row*(size_t index)>& make,
        const std::function<void(Row& row, size_t index)>& update)
    {
        std::vector<Entry> kept;
        for (size_t i = 0; i < keys.size(); ++i) {
            const qint64 key = keys[i];
            const auto found =
                std::find_if(entries_.begin(), entries_.end(), [key](const Entry& entry) { return entry.first == key; });
            QPointer<Row> row;
            if (found != entries_.end() && found->second) {
                row = found->second;
                entries_.erase(found);
                update(*row, i);
            } else {
                row = make(i);
            }
            kept.emplace_back(key, row);
        }
        for (const Entry& gone : entries_) {
            retire(gone.second);
        }
        entries_ = std::move(kept);
    }

    // The views in order; null where one was deleted behind the list's back.
    std::vector<Row*> views() const
    {
        std::vector<Row*> shown;
        for (const Entry& entry : entries_) {
            shown.push_back(entry.second.data());
        }
        return shown;
    }

private:
    using Entry = std::pair<qint64, QPointer<Row>>;

    std::vector<Entry> entries_;
};

} // namespace brindo

#pragma once

#include <QtGlobal>

namespace brindo {

// What the list is editing: one task's title (by id) or the add row.
class EditTarget {
public:
    enum class Kind { task, newTask };

    static EditTarget task(qint64 id) { return EditTarget(Kind::task, id); }
    static EditTarget newTask() { return EditTarget(Kind::newTask, -1); }

    Kind kind() const { return kind_; }
    bool isTask() const { return kind_ == Kind::task; }
    // The edited task's id; -1 for the add row.
    qint64 taskId() const { return taskId_; }

    bool operator==(const EditTarget&) const = default;

private:
    EditTarget(Kind kind, qint64 taskId) : kind_(kind), taskId_(taskId) {}

    Kind kind_;
    qint64 taskId_;
};

} // namespace brindo

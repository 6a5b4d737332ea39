#pragma once

#include "app/Overlay/Views/Binding.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Drawing/ViewContext.h"
#include "core/Model/TaskItem.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/FakeTextMeasurer.h"

#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace brindo::test {

// Every call the views make into the action table, in order, as short texts
// ("move(3,2)", "setReordering(false)").
struct ActionLog {
    QStringList calls;

    PanelActions actions()
    {
        PanelActions a;
        a.setDone = [this](qint64 id, bool done) { record(QStringLiteral("setDone(%1,%2)").arg(id).arg(flag(done))); };
        a.rename = [this](qint64 id, const QString& text) { record(QStringLiteral("rename(%1,%2)").arg(id).arg(text)); };
        a.deleteTask = [this](qint64 id) { record(QStringLiteral("delete(%1)").arg(id)); };
        a.move = [this](qint64 id, int index) { record(QStringLiteral("move(%1,%2)").arg(id).arg(index)); };
        a.setEditing = [this](const std::optional<EditTarget>& target) {
            record(target ? QStringLiteral("setEditing(task %1)").arg(target->taskId()) : QStringLiteral("setEditing(none)"));
        };
        a.setReordering = [this](bool on) { record(QStringLiteral("setReordering(%1)").arg(flag(on))); };
        return a;
    }
    void record(const QString& call) { calls.append(call); }
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

inline TaskItem makeTask(qint64 id, const QString& title, TaskItem::Status status = TaskItem::Status::open,
    std::optional<qint64> minutes = std::nullopt, std::optional<qint64> reminder = std::nullopt)
{
    TaskItem task;
    task.id = id;
    task.day = QStringLiteral("2026-03-02");
    task.title = title;
    task.status = status;
    task.durationMinutes = minutes;
    task.scheduledMinute = reminder;
    return task;
}

// The time, the queue and the animation clock of every row test.
struct RowContext {
    RowContext() = default;
    ~RowContext() { ReduceMotion::setOverride(std::nullopt); }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    // 7 pt per character, lines 14 pt high: one-line rows are 24 pt.
    FakeTextMeasurer measurer{7, 14};
    ViewContext context{queue, queue, measurer};
};

// A list as the expanded panel builds it: rows stacked 2 pt apart on a
// parent, one shared drop gap and dragged id, every row's flags from the list.
class RowList {
public:
    static constexpr int kWidth = 300;

    RowList(const ViewContext& context, QWidget* parent, std::vector<TaskItem> tasks, ActionLog& log)
        : context_(context), parent_(parent), tasks_(std::move(tasks)), log_(log)
    {
        for (std::size_t i = 0; i < tasks_.size(); ++i) {
            auto* row = new TaskRowView(context_, parent_);
            row->show();
            rows_.push_back(row);
        }
        update();
    }
    ~RowList()
    {
        for (const QPointer<TaskRowView>& row : rows_) {
            delete row.data();
        }
    }
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;

    TaskRowView* row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(rows_.size()); }
    std::vector<TaskItem>& tasks() { return tasks_; }
    Binding<std::optional<int>> dropIndex;
    Binding<std::optional<qint64>> draggingID;
    std::optional<qint64> editingID;

    TaskRowView::Fields fieldsFor(int index) const
    {
        TaskRowView::Fields fields;
        const TaskItem& task = tasks_.at(static_cast<std::size_t>(index));
        fields.task = task;
        fields.index = index;
        fields.isCurrent = index == 0 && !task.isDone();
        fields.isEditing = editingID && task.id == editingID;
        fields.isLast = index == count() - 1;
        fields.openCount = static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const TaskItem& t) { return !t.isDone(); }));
        fields.dropIndex = dropIndex;
        fields.draggingID = draggingID;
        fields.actions = log_.actions();
        return fields;
    }

    // Hands every row its fields and stacks the rows, as the list's update does.
    void update()
    {
        int y = 0;
        for (int i = 0; i < count(); ++i) {
            row(i)->setFields(fieldsFor(i));
            const int height = row(i)->heightForWidth(kWidth);
            row(i)->setGeometry(0, y, kWidth, height);
            y += height + static_cast<int>(TaskRowView::kRowGap);
        }
    }

    // The row's place in the stack, whatever its drag offset.
    int slotTop(int index) const
    {
        int y = 0;
        for (int i = 0; i < index; ++i) {
            y += row(i)->heightForWidth(kWidth) + static_cast<int>(TaskRowView::kRowGap);
        }
        return y;
    }

private:
    ViewContext context_;
    QWidget* parent_;
    std::vector<TaskItem> tasks_;
    ActionLog& log_;
    std::vector<QPointer<TaskRowView>> rows_;
};

// Mouse events at points of `reference` (a widget that does not move) sent
// to `target` (the row, which moves itself while it is dragged).
inline QPoint localPoint(QWidget* target, QWidget* reference, QPoint point)
{
    return target->mapFromGlobal(reference->mapToGlobal(point));
}

inline void pressAt(QWidget* target, QWidget* reference, QPoint point)
{
    QTest::mousePress(target, Qt::LeftButton, {}, localPoint(target, reference, point));
}

inline void dragTo(QWidget* target, QWidget* reference, QPoint point)
{
    QTest::mouseMove(target, localPoint(target, reference, point));
}

inline void releaseAt(QWidget* target, QWidget* reference, QPoint point)
{
    QTest::mouseRelease(target, Qt::LeftButton, {}, localPoint(target, reference, point));
}

inline void clickAt(QWidget* target, QPoint point)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
}

} // namespace brindo::test

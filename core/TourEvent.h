#pragma once

#include <QString>

#include <variant>

namespace brindo {

// A user action the tour reacts to. Two events are equal when they are the
// same action with equal details.
struct TourEvent {
    // A task was added, with or without a timer length and a reminder time.
    struct TaskAdded {
        bool hasTimer = false;
        bool hasReminder = false;
        bool operator==(const TaskAdded&) const = default;
    };
    // The character was dropped after a drag; whether it landed on the notch.
    struct GhostDropped {
        bool onNotch = false;
        bool operator==(const GhostDropped&) const = default;
    };
    // A colour scheme was picked; its display name.
    struct ColorPicked {
        QString name;
        bool operator==(const ColorPicked&) const = default;
    };
    struct AddFieldOpened {
        bool operator==(const AddFieldOpened&) const = default;
    };
    struct PanelOpened {
        bool operator==(const PanelOpened&) const = default;
    };
    struct TaskFinished {
        bool operator==(const TaskFinished&) const = default;
    };
    struct DragStarted {
        bool operator==(const DragStarted&) const = default;
    };

    using Value = std::variant<TaskAdded, GhostDropped, ColorPicked, AddFieldOpened, PanelOpened, TaskFinished, DragStarted>;

    Value value;

    static TourEvent taskAdded(bool hasTimer, bool hasReminder) { return {TaskAdded{hasTimer, hasReminder}}; }
    static TourEvent ghostDropped(bool onNotch) { return {GhostDropped{onNotch}}; }
    static TourEvent colorPicked(const QString& name) { return {ColorPicked{name}}; }
    static TourEvent addFieldOpened() { return {AddFieldOpened{}}; }
    static TourEvent panelOpened() { return {PanelOpened{}}; }
    static TourEvent taskFinished() { return {TaskFinished{}}; }
    static TourEvent dragStarted() { return {DragStarted{}}; }

    // The details of one kind of event, or null when it is another kind.
    template <typename Kind>
    const Kind* as() const
    {
        return std::get_if<Kind>(&value);
    }

    bool operator==(const TourEvent&) const = default;
};

} // namespace brindo

#pragma once

#include <QString>

#include <exception>

namespace brindo {

// What the day rules throw when they refuse a change. A rule that throws has
// changed nothing.
class TaskRuleError : public std::exception {
public:
    enum class Kind {
        emptyTitle,   // nothing left of a typed title once trimmed and parsed
        taskNotFound, // no task of the day has the given id
    };

    explicit TaskRuleError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // What went wrong in words, for a log line ("the task no longer exists");
    // what() says the same.
    QString description() const { return QString::fromUtf8(what()); }
    const char* what() const noexcept override;

    bool operator==(const TaskRuleError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace brindo

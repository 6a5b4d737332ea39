#pragma once

#include "core/Model/TitleParser.h"

#include <QString>

namespace brindo {

// What the compact row's text says.
class GhostContent {
public:
    enum class Kind { task, empty, allDone, greeting };

    GhostContent() = default;
    // The title as stored; it is shown as TitleParser::shownTitle leaves it.
    static GhostContent task(const QString& title) { return GhostContent(Kind::task, TitleParser::shownTitle(title)); }
    static GhostContent empty() { return GhostContent(Kind::empty, {}); }
    static GhostContent allDone() { return GhostContent(Kind::allDone, {}); }
    static GhostContent greeting() { return GhostContent(Kind::greeting, {}); }

    Kind kind() const { return kind_; }
    // The task's title as shown; empty for the other kinds.
    const QString& title() const { return title_; }

    // The title, "add a task", "all done" or the greeting.
    QString displayText() const;

    // "hey, <first name>" from the account's full name, else "hey there";
    // worked out once per run.
    static const QString& greetingText();
    // The rule behind greetingText, for any full name.
    static QString greeting(const QString& fullName);
    // The account's full name: the first field of the passwd entry's comment;
    // empty when it has none (the login name is never taken for it).
    static QString accountFullName();
    // The full name in a passwd comment ("Full Name,room,phone,..."); empty
    // for no comment.
    static QString fullNameFromComment(const char* comment);

    bool operator==(const GhostContent&) const = default;

private:
    GhostContent(Kind kind, QString title) : kind_(kind), title_(std::move(title)) {}

    Kind kind_ = Kind::empty;
    QString title_;
};

} // namespace brindo

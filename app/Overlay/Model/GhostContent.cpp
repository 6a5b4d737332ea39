#include "app/Overlay/Model/GhostContent.h"

#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace brindo {

QString GhostContent::displayText() const
{
    switch (kind_) {
    case Kind::task:
        return title_;
    case Kind::empty:
        return QStringLiteral("add a task");
    case Kind::allDone:
        return QStringLiteral("all done");
    case Kind::greeting:
        return greetingText();
    }
    return {};
}

const QString& GhostContent::greetingText()
{
    static const QString text = greeting(accountFullName());
    return text;
}

QString GhostContent::greeting(const QString& fullName)
{
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first().isEmpty()) {
        return QStringLiteral("hey there");
    }
    return QStringLiteral("hey, ") + words.first().toLower();
}

QString GhostContent::fullNameFromComment(const char* comment)
{
    // The comment (GECOS) field is "Full Name,room,phone,...".
    const QString gecos = QString::fromLocal8Bit(comment != nullptr ? comment : "");
    return gecos.section(QLatin1Char(','), 0, 0).trimmed();
}

QString GhostContent::accountFullName()
{
    // getpwuid_r with a growing buffer: some directories return long entries.
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // A login name is no full name: without one the greeting stays general.
    return found != nullptr ? fullNameFromComment(found->pw_gecos) : QString();
}

} // namespace brindo

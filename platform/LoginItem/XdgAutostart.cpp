#include "platform/LoginItem/LoginItemService.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace brindo {

XdgAutostart::XdgAutostart(QString identifier, QString name, QString program)
    : identifier_(std::move(identifier))
    , name_(std::move(name))
    , program_(std::move(program))
{
}

QString XdgAutostart::autostartFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores a relative path.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const
{
    return autostartFolder() + QLatin1Char('/') + identifier_ + QStringLiteral(".desktop");
}

QString XdgAutostart::execArgument(const QString& program)
{
    // Desktop entries quote an argument with reserved characters in double
    // quotes, escaping ", `, $ and \ inside; a field code needs %%.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    bool needsQuotes = false;
    for (const QChar c : program) {
        if (reserved.contains(c)) {
            needsQuotes = true;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (needsQuotes) {
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The line is a string value: its own escapes come on top of the
    // quoting, and a line break may not stand in it as it is.
    QString argument;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            argument += QStringLiteral("\\\\");
            break;
        case '\n':
            argument += QStringLiteral("\\n");
            break;
        case '\t':
            argument += QStringLiteral("\\t");
            break;
        case '\r':
            argument += QStringLiteral("\\r");
            break;
        default:
            argument += c;
        }
    }
    return argument;
}

QByteArray XdgAutostart::entry(const QString& name, const QString& program)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=%1\n").arg(name);
    text += QStringLiteral("Exec=%1\n").arg(execArgument(program));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

void XdgAutostart::registerItem()
{
    const QString folder = autostartFolder();
    if (!QDir().mkpath(folder)) {
        throw LoginItemError(QStringLiteral("could not create %1").arg(folder));
    }
    // Written beside the entry and renamed over it: a login never finds half
    // an entry.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        throw LoginItemError(file.errorString());
    }
    file.write(entry(name_, program_));
    if (!file.commit()) {
        throw LoginItemError(file.errorString());
    }
}

void XdgAutostart::unregisterItem()
{
    QFile file(entryPath());
    if (!file.exists()) {
        return;
    }
    if (!file.remove()) {
        throw LoginItemError(file.errorString());
    }
}

LoginItemService::Status XdgAutostart::status() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return Status::notRegistered;
    }
    // An entry the user turned off stays in place, marked so.
    return isTurnedOff(file.read(kMaximumEntrySize)) ? Status::notRegistered : Status::enabled;
}

bool XdgAutostart::isTurnedOff(const QByteArray& entry)
{
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Hidden=true counts as a deleted entry; GNOME's own switch says false.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return true;
        }
    }
    return false;
}

} // namespace brindo

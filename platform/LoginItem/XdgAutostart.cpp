#include "platform/LoginItem/LoginItemService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QString escaped;
    bool needsQuotes = false;
    for (const QChar c : program) {
        if (reserved.contains(c)) {
            needsQuotes = true;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString argument = needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
    // A backslash in a string value is itself escaped in the file.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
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
    return QFileInfo::exists(entryPath()) ? Status::enabled : Status::notRegistered;
}

} // namespace brindo

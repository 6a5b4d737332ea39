#include "platform/Shortcuts/ShortcutSettings.h"

#include "platform/Log/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace brindo {

namespace {

constexpr auto kScratchName = "shortcuts.conf";

// The desktop's settings format is spoken by QSettings, through a file of
// its own in a folder of our own: no lock of anyone else's can stand beside
// it, and no earlier read of the real file, which QSettings keeps by name,
// can stand in for what the file holds now.

// The values of a settings text; nothing when the scratch file cannot be made.
std::optional<QVariantMap> settingsValues(const QByteArray& text, QString& error)
{
    const QTemporaryDir scratch;
    QFile file(scratch.filePath(QLatin1String(kScratchName)));
    if (!scratch.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        error = scratch.isValid() ? file.errorString() : scratch.errorString();
        return std::nullopt;
    }
    file.close();
    const QSettings reader(file.fileName(), QSettings::NativeFormat);
    QVariantMap values;
    for (const QString& key : reader.allKeys()) {
        values.insert(key, reader.value(key));
    }
    return values;
}

// The settings text of `values`; nothing when the scratch file cannot be made.
std::optional<QByteArray> settingsText(const QVariantMap& values, QString& error)
{
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        error = scratch.errorString();
        return std::nullopt;
    }
    QFile file(scratch.filePath(QLatin1String(kScratchName)));
    {
        QSettings writer(file.fileName(), QSettings::NativeFormat);
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
            writer.setValue(entry.key(), entry.value());
        }
        writer.sync();
        if (writer.status() != QSettings::NoError) {
            error = QStringLiteral("the settings text could not be made");
            return std::nullopt;
        }
    }
    // No values: QSettings writes no file.
    if (!file.exists()) {
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

QString ShortcutSettings::defaultPath()
{
    // Where QSettings(organisation "brindo", application "shortcuts") keeps them.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/brindo/shortcuts.conf");
}

ShortcutSettings::ShortcutSettings(Logger& log)
    : log_(log)
{
}

ShortcutSettings::ShortcutSettings(const QString& path, Logger& log)
    : log_(log)
{
    const QFileInfo file(path);
    if (file.exists() && !file.isFile()) {
        log.error(QStringLiteral("%1 is not a regular file: it is not read, the default shortcuts apply and "
                                 "changes are not saved")
                      .arg(path));
        return;
    }
    if (file.exists()) {
        QFile reading(path);
        QString error;
        std::optional<QVariantMap> values;
        if (reading.open(QIODevice::ReadOnly)) {
            values = settingsValues(reading.readAll(), error);
        } else {
            error = reading.errorString();
        }
        if (!values) {
            // What could not be read is not written over either.
            log.error(QStringLiteral("%1 could not be read (%2): the default shortcuts apply and changes are not "
                                     "saved")
                          .arg(path, error));
            return;
        }
        values_ = *values;
    }
    path_ = path;
}

void ShortcutSettings::setValue(const QString& key, const QVariant& value)
{
    const auto found = values_.constFind(key);
    if (found != values_.cend() && *found == value && found->typeId() == value.typeId()) {
        return;
    }
    values_.insert(key, value);
    save();
}

void ShortcutSettings::remove(const QStringList& keys)
{
    bool removed = false;
    for (const QString& key : keys) {
        removed = values_.remove(key) > 0 || removed;
    }
    if (removed) {
        save();
    }
}

void ShortcutSettings::save()
{
    if (path_.isEmpty()) {
        return;
    }
    // The file is replaced whole, by a rename: readers see the old file or
    // the new one, and nothing waits on a lock.
    QString error;
    if (const std::optional<QByteArray> text = settingsText(values_, error)) {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QSaveFile file(path_);
        if (file.open(QIODevice::WriteOnly) && file.write(*text) == text->size() && file.commit()) {
            return;
        }
        error = file.errorString();
    }
    log_.error(QStringLiteral("Could not save the shortcut choices to %1: %2; they apply until brindo quits")
                   .arg(path_, error));
}

} // namespace brindo

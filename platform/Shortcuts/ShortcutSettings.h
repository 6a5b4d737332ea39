#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace brindo {

class Logger;

// The file that keeps the shortcut choices, in the desktop's settings format
// ("[shortcuts]" with lines like add=... or done=false). It is read once when
// opened and held in memory; each change replaces the whole file with what
// is held, at once.
//
// Nothing here waits on a lock. QSettings would take "<file>.lock" before
// every write and wait for it for as long as it is held, and for ever when a
// folder stands in its place; a lock left there must not hold up the launch.
// A write that fails is logged, and the choices still apply until brindo
// quits.
class ShortcutSettings {
public:
    // Where the choices live: "brindo/shortcuts.conf" in the user's config folder.
    static QString defaultPath();

    // Choices held in memory and saved nowhere.
    explicit ShortcutSettings(Logger& log);
    // The file at `path`, read only when it is a regular file or absent: a
    // FIFO there would hold the launch up waiting for a writer, a device
    // would never end. Anything else, or a file that cannot be read, is
    // logged, and the choices then live in memory for this run and are saved
    // nowhere. `log` must outlive the settings.
    ShortcutSettings(const QString& path, Logger& log);

    ShortcutSettings(const ShortcutSettings&) = delete;
    ShortcutSettings& operator=(const ShortcutSettings&) = delete;

    // The file changes are saved to; empty when they are saved nowhere.
    const QString& path() const { return path_; }

    // The value under a key ("shortcuts/add"); invalid when there is none.
    QVariant value(const QString& key) const { return values_.value(key); }
    bool contains(const QString& key) const { return values_.contains(key); }

    // Each saves at once, and only when something changed.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QStringList& keys);

private:
    void save();

    QString path_;
    Logger& log_;
    QVariantMap values_;
};

} // namespace brindo

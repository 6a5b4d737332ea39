#include "platform/TimeZone/SystemTimeZoneChanges.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace brindo {

namespace {
// A zone file is a few kilobytes; anything larger is not one, and its first
// bytes are enough to tell it apart.
constexpr qint64 kMaxRead = 1 << 20;
} // namespace

SystemTimeZoneChanges::SystemTimeZoneChanges(MainQueue& queue, const QString& path, QObject* parent)
    : TimeZoneChanges(parent)
    , queue_(queue)
    , path_(path)
{
    signature_ = signature();
    const QFileInfo info(path_);
    watcher_.addPath(info.absolutePath());
    if (info.exists()) {
        watcher_.addPath(path_);
    }
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SystemTimeZoneChanges::scheduleCheck);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SystemTimeZoneChanges::scheduleCheck);
}

QByteArray SystemTimeZoneChanges::signature() const
{
    const QFileInfo info(path_);
    QByteArray bytes = info.symLinkTarget().toUtf8();
    bytes.append('\0');
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) {
        bytes.append(file.read(kMaxRead));
    }
    return bytes;
}

void SystemTimeZoneChanges::scheduleCheck()
{
    // A replacement arrives as several events (unlink, create): one check.
    if (checkPending_) {
        return;
    }
    checkPending_ = true;
    QPointer<SystemTimeZoneChanges> self(this);
    queue_.async([self] {
        if (self) {
            self->check();
        }
    });
}

void SystemTimeZoneChanges::check()
{
    checkPending_ = false;
    // A replaced file drops out of the watch: watch the new one.
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) {
        watcher_.addPath(path_);
    }
    QByteArray now = signature();
    if (now == signature_) {
        return;
    }
    signature_ = std::move(now);
    emit changed();
}

} // namespace brindo

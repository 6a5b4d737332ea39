#pragma once

#include "platform/Scheduling/MainQueue.h"
#include "platform/TimeZone/TimeZoneChanges.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QString>

namespace brindo {

// Follows /etc/localtime. Tools that set the zone replace the symbolic link
// rather than write through it, which a watch on the file alone never sees,
// so its folder is watched too; a change is reported only when the link's
// target or the file's content really differs.
class SystemTimeZoneChanges final : public TimeZoneChanges {
    Q_OBJECT
public:
    static constexpr const char* kLocalTime = "/etc/localtime";

    explicit SystemTimeZoneChanges(MainQueue& queue, const QString& path = QString::fromLatin1(kLocalTime),
        QObject* parent = nullptr);

    // Reports a change when the link or the content differs from the last
    // look; the watches call it one turn after they fire.
    void check();

private:
    QByteArray signature() const;
    void scheduleCheck();

    MainQueue& queue_;
    QString path_;
    QFileSystemWatcher watcher_;
    QByteArray signature_;
    bool checkPending_ = false;
};

} // namespace brindo

#pragma once

#include <QLockFile>
#include <QString>

namespace brindo {

// One brindo per user: a lock file in the data folder, held for the whole
// run. The application takes it before it moves legacy data or opens the
// database, so that a second instance touches neither. A lock left behind by
// a brindo that crashed is taken over, and so is one that names no owner (a
// launch killed while it wrote the file).
class InstanceLock {
public:
    static inline const QString fileName = QStringLiteral("brindo.lock");

    // `folder` is the data folder (DataFolder::folder).
    explicit InstanceLock(const QString& folder);

    // Takes the lock, creating the folder when missing. False when another
    // running brindo holds it; throws StorageError when the folder or the lock
    // file cannot be written.
    bool tryLock();
    bool isLocked() const { return lock_.isLocked(); }
    void unlock() { lock_.unlock(); }

private:
    // Removes a lock file that names no owner and that no running process
    // holds; true when the lock may be tried again.
    bool removeOwnerlessLock();

    QString folder_;
    QString path_;
    QLockFile lock_;
};

} // namespace brindo

#pragma once

#include "core/Persistence/StorageError.h"

#include <QString>

namespace brindo {

// One brindo per user: a lock file in the data folder, held for the whole
// run. The application takes it before it moves legacy data or opens the
// database, so that a second instance touches neither.
//
// The lock is the kernel's lock on the open file, not the file itself: it
// goes with the process that holds it, however that process ends. A file
// nobody holds is simply taken again, so a brindo that crashed, or a launch
// killed while it wrote the file, leaves nothing that needs removing, and a
// full disk or a read-only folder cannot make a left file look held.
class InstanceLock {
public:
    static inline const QString fileName = QStringLiteral("brindo.lock");

    // `folder` is the data folder (DataFolder::folder).
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, creating the folder when missing. False only when a
    // running brindo holds it; throws StorageError, with the reason, when the
    // folder or the lock file cannot be made, read or written, or when what is at
    // the lock's path is not a plain file of its own (a link is never
    // followed, and a file with a second name is never written): that error
    // is of kind inTheWay, and removing what is there lets brindo start.
    bool tryLock();
    bool isLocked() const { return file_ >= 0; }
    // Lets go of the lock; the file stays for the next launch to take.
    void unlock();

    // Why the lock file could not be opened, the open having failed with
    // `error`: judged by that and by what is at the path now, so that a file
    // the user cannot read, or cannot write, is named as such, not blamed on
    // its folder, and a folder the user may not enter is said to be one they
    // cannot read.
    StorageError openFailure(int error) const;

private:
    QString folder_;
    QString path_;
    int file_ = -1;
};

} // namespace brindo

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace brindo::test {

// A small file system of its own for one test, to make a disk full or a
// folder read-only in a way root cannot write past (permission bits do not
// stop root). Mounting needs root's rights: where it is refused, `mounted()`
// is false and the test skips.
class ScratchMount {
public:
    // A tmpfs of `bytes` at a fresh temporary folder.
    explicit ScratchMount(qint64 bytes = 64 * 1024)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted_ = dir_.isValid() &&
                   ::mount("tmpfs", pathBytes().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~ScratchMount()
    {
        if (mounted_) {
            ::umount2(pathBytes().constData(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Takes every free byte, so the next write fails with ENOSPC.
    bool fill() const
    {
        const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const int file = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file < 0) {
            return false;
        }
        const QByteArray block(4096, 'x');
        while (::write(file, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        // Byte by byte to the very end of the last page.
        while (full && ::write(file, "x", 1) > 0) {
        }
        ::close(file);
        return full;
    }

    // Nothing in it can be created, changed or removed any more. Fails while
    // a file in it is open for writing.
    bool remountReadOnly() const
    {
        return ::mount(nullptr, pathBytes().constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
    }

private:
    QByteArray pathBytes() const { return QFile::encodeName(dir_.path()); }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace brindo::test

#pragma once

#include <QByteArray>
#include <QFile>

namespace brindo::test {

// An X display name (":417") that no X server of this machine serves: no
// socket file, lock file or abstract socket of that number is there.
inline QByteArray unusedDisplay()
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listening = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    for (int number = 400; number < 1000; ++number) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(number);
        if (!QFile::exists(QString::fromLatin1(socket))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            && !listening.contains(socket + '\n')) {
            return ':' + QByteArray::number(number);
        }
    }
    return {};
}

} // namespace brindo::test

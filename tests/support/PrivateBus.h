#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brindo::test {

// A D-Bus daemon of the test's own, so a test can stand in for a desktop
// service without touching the machine's buses. address() is empty when no
// daemon could start (the caller skips).
class PrivateBus {
public:
    // "--session" or "--system": which bus's configuration the daemon takes.
    explicit PrivateBus(const QString& kind = QStringLiteral("--session"))
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {kind, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace brindo::test

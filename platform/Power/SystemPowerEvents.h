#pragma once

#include "platform/Power/PowerEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <optional>

class QSocketNotifier;

namespace brindo {

// Sleep and wake from logind's PrepareForSleep on the system bus, holding a
// delay inhibitor so that what willSleep saves is saved before the suspend;
// SIGTERM and SIGHUP through a self-pipe, so a logout is handled on the main
// thread like any other event. Without a system bus there are no sleep events.
// The signals are caught from construction; the bus is reached only by
// watchSleep(). One instance per process: it owns the two signals' handlers.
class SystemPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT
public:
    // Over the system bus.
    explicit SystemPowerEvents(QObject* parent = nullptr);
    // Over the given bus, where logind (or a test's stand-in) answers.
    explicit SystemPowerEvents(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SystemPowerEvents() override;

    // Connects to logind and takes the first inhibitor.
    void watchSleep() override;

    // Whether logind answered and sleep events will come.
    bool watchesSleep() const { return watchesSleep_; }
    // Whether a delay inhibitor is held now.
    bool holdsInhibitor() const { return inhibitor_.isValid(); }

private slots:
    void prepareForSleep(bool start);

private:
    void takeInhibitor();
    void releaseInhibitor();
    void installSignalHandlers();
    void readSignals();

    // The bus given, or none for the system bus, reached when first needed.
    std::optional<QDBusConnection> bus_;
    QDBusUnixFileDescriptor inhibitor_;
    QSocketNotifier* signalNotifier_ = nullptr;
    int pipe_[2] = {-1, -1};
    bool sleepAsked_ = false;
    bool watchesSleep_ = false;
};

} // namespace brindo

#pragma once

#include "platform/Power/PowerEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

class QSocketNotifier;

namespace brindo {

// Sleep and wake from logind's PrepareForSleep on the system bus, holding a
// delay inhibitor so that what willSleep saves is saved before the suspend;
// SIGTERM and SIGHUP through a self-pipe, so a logout is handled on the main
// thread like any other event. Without a system bus there are no sleep events.
// One instance per process: it owns the two signals' handlers.
class SystemPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT
public:
    // Over the system bus.
    explicit SystemPowerEvents(QObject* parent = nullptr);
    // Over the given bus, where logind (or a test's stand-in) answers.
    explicit SystemPowerEvents(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SystemPowerEvents() override;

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

    QDBusConnection bus_;
    QDBusUnixFileDescriptor inhibitor_;
    QSocketNotifier* signalNotifier_ = nullptr;
    int pipe_[2] = {-1, -1};
    bool watchesSleep_ = false;
};

} // namespace brindo

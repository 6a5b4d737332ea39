/*
 * Turns logind's sleep announcements and the process's SIGTERM and SIGHUP into events delivered on
 * the main thread. The signal handler only writes one byte to a non-blocking self-pipe. A
 * QSocketNotifier on the read end wakes readSignals, which drains the pipe. Sleep is watched only
 * after watchSleep subscribes to PrepareForSleep. A delay inhibitor is held while awake, dropped
 * right after willSleep is sent, and taken again on wake before didWake. The global write
 * descriptor is shared between the handler and the one instance that installed it.
 */
#include "platform/Power/SystemPowerEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSocketNotifier>

#include <csignal>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace brindo {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The write end of the self-pipe, for the signal handler.
volatile sig_atomic_t signalPipeWrite = -1;

// Runs in signal context, so it does only a plain read and write(2); -1 means no instance owns the
// pipe.
void onQuitSignal(int)
{
    // Read once, so the check and the write use the same descriptor even if the destructor clears
    // it in between.
    const int fd = signalPipeWrite;
    if (fd >= 0) {
        const char byte = 1;
        // Nothing can be done about a full pipe: one byte waiting is enough.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

} // namespace

SystemPowerEvents::SystemPowerEvents(QObject* parent)
    : QObject(parent)
{
    installSignalHandlers();
}

SystemPowerEvents::SystemPowerEvents(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    installSignalHandlers();
}

void SystemPowerEvents::watchSleep()
{
    // A second call returns here even when the first found no bus, so connecting is never retried.
    if (std::exchange(sleepAsked_, true)) {
        return;
    }
    // Without a bus from the constructor, the system bus is opened only now, so construction alone
    // never touches D-Bus.
    if (!bus_) {
        bus_ = QDBusConnection::systemBus();
    }
    if (!bus_->isConnected()) {
        return;
    }
    watchesSleep_ = bus_->connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
    // The inhibitor is taken only when PrepareForSleep will arrive, since that signal is the only
    // thing that releases it before a suspend.
    if (watchesSleep_) {
        takeInhibitor();
    }
}

SystemPowerEvents::~SystemPowerEvents()
{
    // pipe_[1] stays -1 when another instance owned the handlers or pipe2 failed, so only the
    // installing instance restores them. signalPipeWrite is cleared first so a late signal writes
    // nothing to descriptors about to be closed.
    if (pipe_[1] >= 0) {
        signalPipeWrite = -1;
        delete signalNotifier_;
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void SystemPowerEvents::prepareForSleep(bool start)
{
    if (start) {
        send(Event::willSleep);
        // Saved: the suspend may go ahead.
        releaseInhibitor();
    } else {
        // Retaken before didWake, so the next suspend is delayed again.
        takeInhibitor();
        send(Event::didWake);
    }
}

void SystemPowerEvents::takeInhibitor()
{
    // One lock at a time: a second Inhibit call would add a second descriptor.
    if (inhibitor_.isValid()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
        QStringLiteral("Inhibit"));
    // Asks logind to delay sleep; the suspend waits until our descriptor is closed or logind's
    // delay limit passes.
    call << QStringLiteral("sleep") << QStringLiteral("brindo") << QStringLiteral("saving the running focus timer")
         << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_->call(call);
    // On an error reply no lock is held, holdsInhibitor reports false, and a suspend is not
    // delayed.
    if (reply.isValid()) {
        inhibitor_ = reply.value();
    }
}

void SystemPowerEvents::releaseInhibitor()
{
    // The lock is the descriptor: dropping our copy releases it.
    inhibitor_ = QDBusUnixFileDescriptor();
}

void SystemPowerEvents::installSignalHandlers()
{
    // O_NONBLOCK keeps both the handler's write and the drain loop in readSignals from blocking.
    if (signalPipeWrite >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    signalPipeWrite = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signalNotifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &SystemPowerEvents::readSignals);
}

void SystemPowerEvents::readSignals()
{
    char buffer[16];
    bool any = false;
    // Reads until the empty non-blocking pipe returns -1. A SIGTERM and a SIGHUP caught before
    // this runs give two bytes but one quitRequested.
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
        any = true;
    }
    if (any) {
        send(Event::quitRequested);
    }
}

} // namespace brindo

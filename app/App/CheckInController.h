#pragma once

#include "core/CheckIn.h"
#include "core/TaskStore.h"
#include "core/TourLine.h"
#include "platform/Idle/IdleTime.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brindo {

// Now and then, while the user has a current task, has stopped typing but
// still uses the pointer, the character says a short encouraging line: a
// check-in. At most once an hour, never while it would be in the way. A
// 30-second timer tests the rule; the switch, the cool-down and the
// first-time note live in the settings so they survive restarts. brindo is
// the settings' only writer, so they are read once, when the controller is
// made, and kept as written: a tick reads nothing from the database.
class CheckInController {
public:
    static inline const QString kOnKey = QStringLiteral("checkin.on");
    static inline const QString kLastKey = QStringLiteral("checkin.last");
    static inline const QString kToldKey = QStringLiteral("checkin.told");
    // Only exactly this text in "checkin.on" turns check-ins off.
    static inline const QString kOff = QStringLiteral("off");

    static constexpr double kInterval = 30;
    static constexpr double kTolerance = 7.5;

    // How the controller speaks: the speech bubble's say (replacing what it
    // shows) and queue (after what it shows); each takes the line and whether
    // the face is happy.
    struct Speech {
        std::function<void(const TourLine& line, bool happy)> say = [](const TourLine&, bool) {};
        std::function<void(const TourLine& line, bool happy)> queue = [](const TourLine&, bool) {};
    };
    // Writes an info line to the application's log.
    using LogInfo = std::function<void(const QString& message)>;

    // Reads the three settings and starts the 30-second timer; the first
    // check comes one interval later. `timing` is the standard one; tests on
    // real input shorten it.
    CheckInController(TaskStore& store, const Clock& clock, MainQueue& queue, IdleTime& idle, Speech speech,
        LogInfo logInfo, CheckIn::Timing timing = CheckIn::Timing::standard);
    ~CheckInController();

    CheckInController(const CheckInController&) = delete;
    CheckInController& operator=(const CheckInController&) = delete;

    // Asked before each check; a false answer skips that check.
    std::function<bool()> canShow = [] { return true; };
    // Called after a check-in was said.
    std::function<void()> onShown = [] {};

    // The settings window's switch: only "off" in "checkin.on" turns
    // check-ins off, and turning them on deletes the row. The new value
    // holds once it is written; a write that fails throws and keeps the old.
    bool nudgesOn() const { return nudgesOn_; }
    void setNudgesOn(bool on);
    // Picks the line after the previous one; tests fix it.
    std::function<QString(const std::optional<QString>& previous)> chooseLine
        = [](const std::optional<QString>& previous) { return CheckIn::line(previous); };

    // "checkin.last" as written: seconds since 1970, the shortest text that
    // reads back to the same number, always with a fraction, never with an
    // exponent (1772445600 gives "1772445600.0").
    static QString formatLast(const QDateTime& instant);
    // "checkin.last" as read: only text that is wholly a finite number (no
    // blanks, no trailing text) names a time; anything else is none.
    static std::optional<QDateTime> parseLast(const std::optional<QString>& text);

private:
    void check();

    TaskStore& store_;
    const Clock& clock_;
    IdleTime& idle_;
    const Speech speech_;
    const LogInfo logInfo_;
    const CheckIn::Timing timing_;
    std::unique_ptr<RepeatingTimer> timer_;
    std::optional<QString> previousLine_;
    // The settings as read at the start and as written since. A write that
    // fails does not undo a check-in: a store that cannot write must not
    // bring one every 30 seconds, nor the first-time note each time.
    bool nudgesOn_ = true;
    std::optional<QDateTime> last_;
    bool told_ = false;
};

} // namespace brindo

#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace brindo {

// How bad a diagnostic line is; the journal priority follows from it.
enum class LogLevel {
    info,
    error,
    fault,
};

// Where brindo's diagnostic lines go. Lines are already formatted: callers
// build them with QString::arg. Safe from any thread.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void write(LogLevel level, const QString& message) = 0;

    void info(const QString& message) { write(LogLevel::info, message); }
    void error(const QString& message) { write(LogLevel::error, message); }
    void fault(const QString& message) { write(LogLevel::fault, message); }
};

// The journal's syslog priority of a level: fault is critical, error is
// error, info is info.
int journalPriority(LogLevel level);
QString toString(LogLevel level);

// The systemd journal, with SYSLOG_IDENTIFIER and CATEGORY fields; standard
// error when the journal cannot be reached (no systemd, a container).
class JournalLogger final : public Logger {
public:
    JournalLogger(QString identifier, QString category);
    void write(LogLevel level, const QString& message) override;

    // The line written to standard error when there is no journal.
    static QString stderrLine(const QString& identifier, const QString& category, LogLevel level,
        const QString& message);

private:
    QString identifier_;
    QString category_;
};

// Keeps every line for tests to read.
class FakeLogger final : public Logger {
public:
    struct Line {
        LogLevel level;
        QString message;
        bool operator==(const Line&) const = default;
    };

    void write(LogLevel level, const QString& message) override { lines.push_back({level, message}); }

    std::vector<Line> lines;
};

} // namespace brindo

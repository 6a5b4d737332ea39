#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

namespace brindo::test {

// Runs a desktop tool and returns its output; none when it fails.
inline std::optional<QString> runTool(const QString& program, const QStringList& arguments, int timeoutMs = 5000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The first visible window with this title, waited for; 0 when none shows in time.
inline quint64 visibleWindowNamed(const QString& title, int timeoutMs = 5000)
{
    quint64 window = 0;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const auto found = runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
            if (found && !found->isEmpty()) {
                window = found->split(QLatin1Char('\n')).first().toULongLong();
            }
            return window != 0;
        },
        timeoutMs));
    return window;
}

// A window of another process: an xmessage with a title of its own, placed
// where the test asks, gone with the object.
class OtherProgram {
public:
    OtherProgram(const QString& title, const QString& geometry)
    {
        process_.start(QStringLiteral("xmessage"),
            {QStringLiteral("-title"), title, QStringLiteral("-geometry"), geometry, QStringLiteral("in the way")});
        // window() stays 0 when it never shows; the tests check.
        window_ = visibleWindowNamed(title);
    }
    ~OtherProgram()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // The client window's id; 0 when it never showed.
    quint64 window() const { return window_; }
    QString hexWindow() const { return QStringLiteral("0x%1").arg(window_, 0, 16); }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    quint64 window_ = 0;
};

} // namespace brindo::test

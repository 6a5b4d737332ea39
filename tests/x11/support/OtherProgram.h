#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>
#include <vector>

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

// The window with the keyboard focus now; 0 when it cannot be told.
inline quint64 focusedWindow()
{
    const auto found = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    return found ? found->toULongLong() : 0;
}

// Gives `window` the keyboard focus, as a click on it would; whether it has it.
inline bool giveFocus(quint64 window)
{
    return runTool(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)})
        && QTest::qWaitFor([&] { return focusedWindow() == window; }, 5000);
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

// A window of another process that notes every key it is given: an xev
// with a title of its own, placed where the test asks, gone with the object.
class KeyWitness {
public:
    KeyWitness(const QString& title, const QString& geometry)
    {
        // Line by line, so that what it saw can be read while it runs.
        process_.start(QStringLiteral("stdbuf"),
            {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-name"), title, QStringLiteral("-geometry"),
                geometry, QStringLiteral("-event"), QStringLiteral("keyboard"), QStringLiteral("-event"),
                QStringLiteral("focus")});
        window_ = visibleWindowNamed(title);
    }
    ~KeyWitness()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }
    KeyWitness(const KeyWitness&) = delete;
    KeyWitness& operator=(const KeyWitness&) = delete;

    // The client window's id; 0 when it never showed.
    quint64 window() const { return window_; }
    QString hexWindow() const { return QStringLiteral("0x%1").arg(window_, 0, 16); }

    // Gives it the keyboard focus, as a click on it would; whether it has it.
    bool takeFocus() { return giveFocus(window_); }

    // The keys it was given so far, by their symbols' names ("t", "Return",
    // "Control_L"), in order.
    QStringList keys()
    {
        QStringList found;
        for (const Press& press : presses()) {
            found << press.key;
        }
        return found;
    }
    // The keys it was given beyond modifiers (as pressed before a
    // shortcut) and switches of the keyboard layout.
    QStringList typed()
    {
        QStringList found = keys();
        found.removeIf(isModifier);
        return found;
    }
    // As typed(), each with the Shift and Control it came with: "a",
    // "shift+A", "ctrl+a".
    QStringList typedWithModifiers()
    {
        QStringList found;
        for (const Press& press : presses()) {
            if (press.state && !isModifier(press.key)) {
                found << QString::fromLatin1((*press.state & 1) != 0 ? "shift+" : "")
                        + ((*press.state & 4) != 0 ? "ctrl+" : "") + press.key;
            }
        }
        return found;
    }

    // The keys among them that a program sent it as events (the send-event
    // flag set), rather than the X server's keyboard: none, for keys typed.
    QStringList sent()
    {
        QStringList found;
        for (const Press& press : presses()) {
            if (press.sent) {
                found << press.key;
            }
        }
        return found;
    }

private:
    struct Press {
        QString key;
        // The modifier state the key came with, where the recorder said.
        std::optional<uint> state;
        bool sent = false;
    };
    // Every key press recorded so far, in order. Read as it comes, also
    // while the test keeps the main thread busy.
    std::vector<Press> presses()
    {
        while (process_.waitForReadyRead(0)) {
        }
        output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        std::vector<Press> found;
        bool inPress = false;
        bool sent = false;
        for (const QString& line : output_.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("KeyPress event"))) {
                inPress = true;
                sent = line.contains(QLatin1String("synthetic YES"));
                continue;
            }
            const qsizetype at = line.indexOf(QLatin1String("(keysym "));
            if (!inPress || at < 0) {
                continue;
            }
            inPress = false;
            const qsizetype comma = line.indexOf(QLatin1String(", "), at);
            const qsizetype close = line.indexOf(QLatin1Char(')'), comma);
            if (comma < 0 || close <= comma) {
                continue;
            }
            Press press {line.mid(comma + 2, close - comma - 2), std::nullopt, sent};
            const qsizetype stateAt = line.indexOf(QLatin1String("state 0x"));
            if (stateAt >= 0) {
                press.state = line.mid(stateAt + 8, line.indexOf(QLatin1Char(','), stateAt) - stateAt - 8).toUInt(nullptr, 16);
            }
            found.push_back(std::move(press));
        }
        return found;
    }

    static bool isModifier(const QString& key)
    {
        for (const char* prefix : {"Control", "Shift", "Alt", "ISO_"}) {
            if (key.startsWith(QLatin1String(prefix))) {
                return true;
            }
        }
        return false;
    }

    QProcess process_;
    quint64 window_ = 0;
    QString output_;
};

// A terminal of another process that keeps every byte typed into it, as a
// shell there would read it (Return is a carriage return): an xterm, which
// takes only keys typed from a keyboard (or typed again through XTEST) and
// ignores those other programs send it. Gone with the object.
class TerminalRecorder {
public:
    TerminalRecorder(const QString& title, const QString& geometry)
        : file_(folder_.filePath(QStringLiteral("typed")))
    {
        process_.start(QStringLiteral("xterm"),
            {QStringLiteral("-title"), title, QStringLiteral("-geometry"), geometry, QStringLiteral("-e"),
                QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("stty raw -echo && exec cat > \"$0\""),
                file_});
        window_ = visibleWindowNamed(title);
        // Ready once the shell has set the terminal up.
        if (window_ != 0 && !QTest::qWaitFor([&] { return QFile::exists(file_); }, 5000)) {
            window_ = 0;
        }
    }
    ~TerminalRecorder()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }
    TerminalRecorder(const TerminalRecorder&) = delete;
    TerminalRecorder& operator=(const TerminalRecorder&) = delete;

    // The terminal's window; 0 when it never showed.
    quint64 window() const { return window_; }
    bool takeFocus() { return giveFocus(window_); }

    // Every byte typed into it so far. Read from a file: it needs no event
    // loop, so a test whose main thread is kept busy can read it too.
    QByteArray bytes() const
    {
        QFile file(file_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder_;
    QString file_;
    QProcess process_;
    quint64 window_ = 0;
};

} // namespace brindo::test

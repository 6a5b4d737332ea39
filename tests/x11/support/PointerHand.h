#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace brindo::test {

// Real input through the X server, as a user's would arrive.
inline bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Lets button 1 go if a failed check left it held: a button left down on the
// display swallows the next test's press.
struct ButtonGuard {
    ~ButtonGuard()
    {
        if (held) {
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        }
    }
    bool held = true;
};

// Presses on `from`, carries the pointer by `by` in small relative steps (a
// hand on the mouse, not a jump) and keeps the button down.
inline bool pressAndCarry(QPoint from, QPoint by)
{
    if (!xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
            QStringLiteral("mousedown"), QStringLiteral("1")})) {
        return false;
    }
    constexpr int kSteps = 24;
    QPoint done(0, 0);
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint next(by.x() * i / kSteps, by.y() * i / kSteps);
        const QPoint step = next - done;
        done = next;
        if (!xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(step.x()),
                QString::number(step.y())})) {
            return false;
        }
        QTest::qWait(15);
    }
    return true;
}

} // namespace brindo::test

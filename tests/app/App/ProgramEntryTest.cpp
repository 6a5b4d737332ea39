// The program itself, started without an X server it can use: it says why
// and ends with 1 before Qt starts, however DISPLAY fails it.
#include "support/UnusedDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brindo {
namespace {

#ifdef BRINDO_PROGRAM

TEST(ProgramEntry, withoutAnXServerItSaysWhyAndEndsWithOne)
{
    const QByteArray unused = test::unusedDisplay();
    ASSERT_FALSE(unused.isEmpty()) << "every display number is taken";
    // An X server of the test's own with one screen, for a screen it lacks:
    // it says its display number once it is ready.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb is not installed";
    while (!xvfb.canReadLine()) {
        ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
    }
    const QByteArray served = ':' + xvfb.readLine().trimmed();
    struct Case {
        const char* name;
        // DISPLAY, none when unset.
        std::optional<QByteArray> display;
        QByteArray said;
    };
    // The same words as scripts/run's (tests/scripts/run_test.sh).
    const QByteArray unset = "brindo needs an X11 session: DISPLAY is not set (on Wayland, brindo runs through "
                             "XWayland).\n";
    const auto cannotReach = [](const QByteArray& display, const QByteArray& reason) {
        return "brindo cannot reach the X display \"" + display + "\" given in DISPLAY: " + reason + ".\n";
    };
    const Case cases[] = {
        {"no display", std::nullopt, unset},
        {"an empty display", QByteArray(), unset},
        {"a display no server serves", unused,
            cannotReach(unused, "no X server answers there, or it does not let this user in")},
        {"a screen the server lacks", served + ".5", cannotReach(served + ".5", "that X server has no such screen")},
        {"no display name", QByteArray("nowhere"),
            cannotReach("nowhere", "that is not the name of a display, such as :0")},
        {"a screen that is not a number", served + ".x",
            cannotReach(served + ".x", "that is not the name of a display, such as :0")},
    };
    QTemporaryDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests' own offscreen platform would skip the display altogether.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(*c.display));
        }
        // Nothing of the user's is touched, should it get that far.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BRINDO_PROGRAM), QStringList {});
        ASSERT_TRUE(program.waitForFinished(30000)) << "still running";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QByteArray said = program.readAllStandardError();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        EXPECT_FALSE(said.contains("Reinstalling")) << said.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
    xvfb.terminate();
    EXPECT_TRUE(xvfb.waitForFinished(10000));
}

#endif

} // namespace
} // namespace brindo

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
    struct Case {
        const char* name;
        // DISPLAY, none when unset.
        std::optional<QByteArray> display;
        QByteArray said;
    };
    const Case cases[] = {
        {"no display", std::nullopt, "brindo needs an X11 session (DISPLAY is not set).\n"},
        {"an empty display", QByteArray(), "brindo needs an X11 session (DISPLAY is not set).\n"},
        {"a display no server serves", unused,
            "brindo cannot reach the X display \"" + unused
                + "\" given in DISPLAY: no X server answers there, or it does not let this user in.\n"},
        {"no display name", QByteArray("nowhere"),
            "brindo cannot reach the X display \"nowhere\" given in DISPLAY: that is not the name of a display, "
            "such as :0.\n"},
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
}

#endif

} // namespace
} // namespace brindo

#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Log/Logger.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/Shortcuts/X11GlobalShortcuts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class AddTaskPanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        settings = std::make_unique<ShortcutSettings>(folder.path() + "/brindo.conf", log);
        shortcuts = X11GlobalShortcuts::fromQt(*settings, log);
        ASSERT_TRUE(shortcuts);
        panel = std::make_unique<AddTaskPanel>(screens, queue, windowSystem);
        const Rect top = screens.mainScreen()->frame;
        shape = Rect(top.midX() - 150, top.maxY() - 32, 300, 32);
    }

    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    std::shared_ptr<X11WindowSystem> windowSystem;
    QTemporaryDir folder;
    std::unique_ptr<ShortcutSettings> settings;
    FakeLogger log;
    std::unique_ptr<X11GlobalShortcuts> shortcuts;
    std::unique_ptr<AddTaskPanel> panel;
    Rect shape;
};

TEST_F(AddTaskPanelX11Test, controlTOpensThePanelAndWhatIsTypedAtOnceIsAdded)
{
    // Another program's window has the keyboard.
    QWidget other;
    other.setGeometry(300, 300, 400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    QStringList submitted;
    int dismissed = 0;
    panel->onSubmit = [&](const QString& text, bool makeCurrent) -> std::optional<QString> {
        submitted << text + (makeCurrent ? " (current)" : "");
        return std::nullopt;
    };
    panel->onDismiss = [&] { ++dismissed; };
    HotkeyController controller(*shortcuts, [&] { panel->show(shape, AddTaskPanel::kShowDelay); }, [] {});

    // Typed straight after the shortcut, before the panel has faded in.
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "1", "stretch 30m"}));
    ASSERT_TRUE(xdotool({"key", "shift+Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"stretch 30m (current)"});

    // Gone from the screen, and the keyboard back with the other window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, kWaitMs));
}

TEST_F(AddTaskPanelX11Test, clickingElsewhereClosesItWithoutAdding)
{
    // Away from where other tests put their panels.
    QWidget other;
    other.setGeometry(1400, 700, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    QStringList submitted;
    int dismissed = 0;
    panel->onSubmit = [&](const QString& text, bool) -> std::optional<QString> {
        submitted << text;
        return std::nullopt;
    };
    panel->onDismiss = [&] { ++dismissed; };
    panel->show(shape, AddTaskPanel::kShowDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "1", "draft"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "draft"; }, kWaitMs));

    // The display is shared with later tests: the pointer goes back.
    const QPoint pointer = QCursor::pos();
    const QPoint inside = other.geometry().center();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
    QCursor::setPos(pointer);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_FALSE(panel->isOpen());
}

} // namespace

#include "app/App/Settings/SettingsWindow.h"

#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/Urls/FakeUrlOpener.h"
#include "support/Snapshot.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

} // namespace

// On a real display with a window manager, the settings window is an
// ordinary managed window: centred, its title "brindo", its size fixed to
// what the view needs, and its backdrop the settings palette.
TEST(SettingsWindowX11Test, opensAsAnOrdinaryWindowInTheMiddleOfTheScreen)
{
    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver(clock, queue);
    QtTextMeasurer measurer;
    FakeUrlOpener urls;
    for (const auto scheme : {SettingsView::ColorScheme::light, SettingsView::ColorScheme::dark}) {
        SettingsWindow settings({
            .context = {clock, queue, measurer},
            .appInfo = {QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), std::nullopt, std::nullopt},
            .urls = urls,
            .colorScheme = [scheme] { return scheme; },
        });
        settings.show();
        SettingsView* view = settings.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view, kWaitMs));
        QWindow* window = view->windowHandle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->title(), QStringLiteral("brindo"));
        EXPECT_FALSE(window->flags().testFlag(Qt::X11BypassWindowManagerHint));
        EXPECT_EQ(view->minimumSize(), view->maximumSize());
        EXPECT_EQ(view->width(), 360);

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The window manager adds its frame; the content stays near the middle.
        EXPECT_NEAR(view->geometry().center().x(), available.center().x(), 40);
        EXPECT_NEAR(view->geometry().center().y(), available.center().y(), 60);

        // The server shows the painted window a moment after it is exposed.
        QImage shot;
        QPoint inside;
        static_cast<void>(QTest::qWaitFor([&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, view->frameGeometry().x(), view->frameGeometry().y(),
                           view->frameGeometry().width(), view->frameGeometry().height())
                       .toImage();
            inside = view->geometry().topLeft() - view->frameGeometry().topLeft() + QPoint(4, 4);
            return shot.pixelColor(inside).rgb() == SettingsView::palette(scheme).fill.rgb();
        }, kWaitMs));
        test::saveSnapshot(shot, scheme == SettingsView::ColorScheme::light ? QStringLiteral("settings-x11-light")
                                                                            : QStringLiteral("settings-x11-dark"));
        EXPECT_EQ(shot.pixelColor(inside).rgb(), SettingsView::palette(scheme).fill.rgb());
        view->close();
    }
}

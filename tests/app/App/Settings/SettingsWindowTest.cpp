/*
 * Tests SettingsWindow, which makes its SettingsView on the first show and keeps it for later
 * shows. The tests cover which hooks are read when the view is made and which on each click,
 * closing that only hides, the tour that hides the window before it runs, following the desktop
 * between light and dark, Escape, the update link through an UpdateController, and the feedback
 * mail through the FakeUrlOpener. services() gives fixed app info, an enabled login status, a
 * light scheme and an OS name, with an optional updates controller.
 */
#include "app/App/Settings/SettingsWindow.h"

#include "app/App/Settings/OutlineButton.h"
#include "app/App/Settings/PillToggle.h"
#include "app/App/Settings/SettingsLink.h"
#include "app/App/UpdateController.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Alerts/FakeAlerts.h"
#include "platform/Appearance/FakeAppearance.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/Urls/FakeUrlOpener.h"

#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace brindo;

namespace {

class SettingsWindowTest : public ::testing::Test {
protected:
    // The last two app info fields are empty here; the update test fills them with a feed address
    // and "pk".
    SettingsWindow::Services services(UpdateController* updates = nullptr)
    {
        return {
            .context = context,
            .appInfo = {QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"), std::nullopt, std::nullopt},
            .urls = urls,
            .updates = updates,
            .loginStatus = [] { return SettingsView::LoginStatus::enabled; },
            .colorScheme = [] { return SettingsView::ColorScheme::light; },
            .osName = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); },
        };
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
    FakeUrlOpener urls;
};

} // namespace

TEST_F(SettingsWindowTest, showTwiceMakesOneWindowAndCloseOnlyHidesIt)
{
    SettingsWindow settings(services());
    int nudgeReads = 0;
    // Counts how often the window reads the hook.
    settings.nudgesOn = [&] {
        ++nudgeReads;
        return false;
    };
    settings.show();
    SettingsView* first = settings.view();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("brindo"));
    EXPECT_FALSE(first->nudgesSwitch()->isChecked());
    EXPECT_TRUE(first->loginSwitch()->isChecked());
    EXPECT_EQ(first->colorScheme(), SettingsView::ColorScheme::light);

    // A second show reuses the same view.
    settings.show();
    EXPECT_EQ(settings.view(), first);
    // Closing only hides, so the pointer stays good and the next show brings the same view back.
    first->close();
    EXPECT_FALSE(first->isVisible());
    settings.show();
    EXPECT_EQ(settings.view(), first);
    EXPECT_TRUE(first->isVisible());
    // The hook is read when the window is made, not at every show.
    EXPECT_EQ(nudgeReads, 1);
}

TEST_F(SettingsWindowTest, hooksSetAfterTheWindowWasMadeTakeEffect)
{
    SettingsWindow settings(services());
    settings.show();
    bool stored = true;
    std::vector<bool> saves;
    // Set after the view exists; the click still saves false and reads false back, so the view
    // reaches the window's current hooks.
    settings.setNudgesOn = [&](bool on) {
        saves.push_back(on);
        stored = on;
    };
    settings.nudgesOn = [&] { return stored; };
    settings.view()->nudgesSwitch()->click();
    EXPECT_EQ(saves, std::vector<bool>{false});
    EXPECT_FALSE(settings.view()->nudgesSwitch()->isChecked());
}

TEST_F(SettingsWindowTest, withoutHooksAFlipStoresNothingAndShowsSo)
{
    // Without hooks the switch starts on, and after a click it reads on again, as nothing was
    // stored.
    SettingsWindow settings(services());
    settings.show();
    EXPECT_TRUE(settings.view()->nudgesSwitch()->isChecked());
    settings.view()->nudgesSwitch()->click();
    EXPECT_TRUE(settings.view()->nudgesSwitch()->isChecked());
}

TEST_F(SettingsWindowTest, showMeAroundAgainClosesTheWindowFirst)
{
    SettingsWindow settings(services());
    settings.show();
    bool visibleDuringTour = true;
    // Records visibility at the moment the tour starts, proving the window was hidden first.
    settings.onTakeTour = [&] { visibleDuringTour = settings.view()->isVisible(); };
    settings.view()->tourButton()->click();
    EXPECT_FALSE(visibleDuringTour);
    EXPECT_FALSE(settings.view()->isVisible());
}

TEST_F(SettingsWindowTest, theWindowFollowsTheDesktopBetweenLightAndDark)
{
    FakeAppearance appearance;
    SettingsWindow::Services withAppearance = services();
    withAppearance.colorScheme = [&appearance] {
        return appearance.isDark() ? SettingsView::ColorScheme::dark : SettingsView::ColorScheme::light;
    };
    SettingsWindow settings(withAppearance);
    // Each appearance change is passed on to the window.
    appearance.onChange = [&settings] { settings.appearanceChanged(); };
    // Before the window exists there is nothing to follow.
    appearance.set(true);
    settings.show();
    EXPECT_EQ(settings.view()->colorScheme(), SettingsView::ColorScheme::dark);
    appearance.set(false);
    EXPECT_EQ(settings.view()->colorScheme(), SettingsView::ColorScheme::light);
    // The new palette also reaches the switch inside the view.
    EXPECT_EQ(PaletteEnvironment::palette(settings.view()->nudgesSwitch()), SettingsView::palette(SettingsView::ColorScheme::light));
}

TEST_F(SettingsWindowTest, escapeClosesTheWindow)
{
    SettingsWindow settings(services());
    settings.show();
    QTest::keyClick(settings.view(), Qt::Key_Escape);
    EXPECT_FALSE(settings.view()->isVisible());
}

TEST_F(SettingsWindowTest, theUpdateLinkAsksTheUpdater)
{
    FakeHttpFetch http;
    FakeAlerts alerts;
    const AppInfo info{QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"),
        QStringLiteral("https://brindo.example/appcast.xml"), QStringLiteral("pk")};
    FakePowerEvents power;
    // The info has a feed address, so the link appears and a click sends exactly one request
    // through the fake fetch.
    UpdateController updates(info, {http, alerts, urls, queue, queue, power});
    SettingsWindow settings(services(&updates));
    settings.show();
    ASSERT_NE(settings.view()->updateLink(), nullptr);
    settings.view()->updateLink()->click();
    EXPECT_EQ(http.requests().size(), 1u);

    // Empty app info gives a controller with which the view shows no update link.
    UpdateController none(AppInfo{}, {http, alerts, urls, queue, queue, power});
    SettingsWindow without(services(&none));
    without.show();
    EXPECT_EQ(without.view()->updateLink(), nullptr);
}

TEST_F(SettingsWindowTest, theFeedbackMailGoesToTheDesktop)
{
    SettingsWindow settings(services());
    settings.show();
    settings.view()->feedbackLink()->click();
    // The mail goes out through the URL opener in services().
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened.front().scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(QUrlQuery(urls.opened.front())
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral("Linux version: Debian GNU/Linux 12 (bookworm)")));
}

/*
 * Tests the settings view through a Setup whose hooks only record into Calls: its four rows and
 * their order, the version line, the nudges and login switches, the feedback mail, the recorder
 * slots, the tour button, the two palettes and a rendering in each. The nudges switch shows what
 * readNudgesOn returns after setNudgesOn, and the login switch what readLoginStatus returns after
 * setOpensAtLogin, so a test chooses the outcome of a click by setting Calls first. Animations run
 * on a ManualMainQueue shared by the driver and the view's context.
 */
#include "app/App/Settings/SettingsView.h"

#include "app/App/Settings/OutlineButton.h"
#include "app/App/Settings/PillToggle.h"
#include "app/App/Settings/RecorderPlaceholder.h"
#include "app/App/Settings/SettingsLink.h"
#include "app/App/Settings/SettingsRow.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/Snapshot.h"

#include <QLabel>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;
using LoginStatus = SettingsView::LoginStatus;

namespace {

// What the view asked of the outside world.
struct Calls {
    // Each value passed to setNudgesOn, in order.
    std::vector<bool> nudgeSaves;
    std::optional<QString> storedNudges;  // "checkin.on"; none: absent
    // When true, setNudgesOn records the call but leaves storedNudges alone, as if the save never
    // reached the store.
    bool nudgeSaveFails = false;
    std::vector<bool> loginSets;
    // What readLoginStatus answers; a test changes it before a click to pick the result.
    LoginStatus loginStatus = LoginStatus::other;
    std::vector<QUrl> opened;
    int updateChecks = 0;
    int tours = 0;
};

class SettingsViewTest : public ::testing::Test {
protected:
    // Nudges on, an identifier, version 0.2.0 and an updater, with every hook writing to calls;
    // tests copy this and change single fields.
    SettingsView::Setup setup()
    {
        SettingsView::Setup s;
        s.nudgesOn = true;
        s.hasIdentifier = true;
        s.appVersion = QStringLiteral("0.2.0");
        s.hasUpdater = true;
        s.osName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        // The store's nudges setting: only "off" turns them off.
        s.setNudgesOn = [this](bool on) {
            calls.nudgeSaves.push_back(on);
            if (!calls.nudgeSaveFails) {
                calls.storedNudges = on ? std::nullopt : std::optional<QString>(QStringLiteral("off"));
            }
        };
        // An absent value compares unequal to "off", so nothing stored reads as on.
        s.readNudgesOn = [this] { return calls.storedNudges != QStringLiteral("off"); };
        s.setOpensAtLogin = [this](bool on) { calls.loginSets.push_back(on); };
        s.readLoginStatus = [this] { return calls.loginStatus; };
        s.takeTour = [this] { ++calls.tours; };
        s.checkForUpdates = [this] { ++calls.updateChecks; };
        s.openUrl = [this](const QUrl& url) { calls.opened.push_back(url); };
        return s;
    }

    // Shown, so visibility and geometry checks see a laid-out view.
    std::unique_ptr<SettingsView> shown(SettingsView::Setup s)
    {
        auto view = std::make_unique<SettingsView>(context, std::move(s));
        view->show();
        return view;
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    // The context takes the same queue twice, as the driver does, and the measurer.
    ViewContext context{queue, queue, measurer};
    Calls calls;
};

struct VersionLineCase {
    const char* name;
    std::optional<QString> version;
    bool hasUpdater;
    QStringList texts;
};

// Inherits the fixture so each version case can use setup() and shown().
class SettingsVersionLine : public SettingsViewTest, public ::testing::WithParamInterface<VersionLineCase> {};

} // namespace

TEST_P(SettingsVersionLine, offersTheUpdateLinkOnlyWithAnUpdater)
{
    const VersionLineCase& c = GetParam();
    SettingsView::Setup s = setup();
    s.appVersion = c.version;
    s.hasUpdater = c.hasUpdater;
    auto view = shown(s);
    EXPECT_EQ(view->versionLineTexts(), c.texts);
    // The update link exists exactly when the expected line holds the check-for-updates text.
    EXPECT_EQ(view->updateLink() != nullptr, c.texts.contains(SettingsView::kCheckForUpdates));
    if (view->updateLink() != nullptr) {
        view->updateLink()->click();
        EXPECT_EQ(calls.updateChecks, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsVersionLine,
    ::testing::Values(
        VersionLineCase{"versionAndUpdater", QStringLiteral("0.2.0"), true,
            {"version 0.2.0", "·", "check for updates", "·", "send feedback"}},
        VersionLineCase{"versionWithoutUpdater", QStringLiteral("0.2.0"), false, {"version 0.2.0", "·", "send feedback"}},
        // No version: only the feedback link, even with an updater.
        VersionLineCase{"noVersion", std::nullopt, true, {"send feedback"}},
        VersionLineCase{"nothing", std::nullopt, false, {"send feedback"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, hasTheFourRowsInOrder)
{
    auto view = shown(setup());
    QStringList titles;
    double lastTop = -1;
    // Each row must sit lower than the one before; starting from -1 lets a first row at 0 pass.
    for (const SettingsRow* row : view->rows()) {
        titles << row->title();
        EXPECT_TRUE(row->isVisible());
        EXPECT_GT(row->y(), lastTop);
        lastTop = row->y();
    }
    EXPECT_EQ(titles, (QStringList{"focus nudges", "start when you log in", "add a task", "finish current task"}));
    EXPECT_EQ(view->rows()[0]->caption(), SettingsView::kNudgesCaption);
    EXPECT_EQ(view->rows()[1]->caption(), std::nullopt);
    EXPECT_EQ(view->width(), 360);
    // Everything lies inside the view.
    for (const QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Only direct children are checked, each against the view's own rect.
        EXPECT_TRUE(view->rect().contains(child->geometry())) << child->metaObject()->className();
    }
}

TEST_F(SettingsViewTest, theNudgesSwitchShowsWhatWasStored)
{
    // The store and the Setup both say off, as they would on a real start.
    calls.storedNudges = QStringLiteral("off");
    SettingsView::Setup s = setup();
    s.nudgesOn = false;
    auto view = shown(s);
    EXPECT_FALSE(view->nudgesSwitch()->isChecked());

    // Turning on saves true, the store drops its value, and the switch reads that back as on.
    view->nudgesSwitch()->click();
    EXPECT_EQ(calls.nudgeSaves, std::vector<bool>{true});
    EXPECT_EQ(calls.storedNudges, std::nullopt);
    EXPECT_TRUE(view->nudgesSwitch()->isChecked());

    view->nudgesSwitch()->click();
    EXPECT_EQ(calls.storedNudges, QStringLiteral("off"));
    EXPECT_FALSE(view->nudgesSwitch()->isChecked());
}

TEST_F(SettingsViewTest, aFailedNudgesSaveLeavesTheSwitchAtTheStoredValue)
{
    // The save records its value but stores nothing, so the read still says on.
    calls.nudgeSaveFails = true;
    auto view = shown(setup());
    ASSERT_TRUE(view->nudgesSwitch()->isChecked());
    // The click asks to save false, yet the switch re-reads the store and stays on.
    view->nudgesSwitch()->click();
    EXPECT_EQ(calls.nudgeSaves, std::vector<bool>{false});
    EXPECT_TRUE(view->nudgesSwitch()->isChecked());
    // And the knob goes back to where the value is.
    queue.advance(1);
    EXPECT_DOUBLE_EQ(view->nudgesSwitch()->presentedProgress(), 1.0);
}

TEST_F(SettingsViewTest, turningLoginOnWhileApprovalIsWantedShowsOffWithTheHint)
{
    auto view = shown(setup());
    // Set after the view is shown, so only the click's read sees it.
    calls.loginStatus = LoginStatus::requiresApproval;
    // The approval caption makes the view taller, and taking it away again must give back exactly
    // this height.
    const int before = view->height();
    view->loginSwitch()->click();
    EXPECT_EQ(calls.loginSets, std::vector<bool>{true});
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    EXPECT_EQ(view->loginRow()->caption(), SettingsView::kLoginApprovalCaption);
    EXPECT_GT(view->height(), before);

    calls.loginStatus = LoginStatus::enabled;
    view->loginSwitch()->click();
    EXPECT_EQ(calls.loginSets, (std::vector<bool>{true, true}));
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    EXPECT_EQ(view->loginRow()->caption(), std::nullopt);
    EXPECT_EQ(view->height(), before);
}

TEST_F(SettingsViewTest, withoutAnIdentifierTheLoginSwitchIsOffLimits)
{
    SettingsView::Setup s = setup();
    s.hasIdentifier = false;
    auto view = shown(s);
    EXPECT_FALSE(view->loginSwitch()->isEnabled());
    EXPECT_EQ(view->loginRow()->caption(), QStringLiteral("only in the installed app."));
    QTest::mouseClick(view->loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(calls.loginSets.empty());
    EXPECT_FALSE(view->loginSwitch()->isChecked());
}

TEST_F(SettingsViewTest, theLoginSwitchStartsFromTheStatus)
{
    // For each status: whether the switch starts on and which caption the row starts with; only
    // enabled starts it on.
    for (const auto& [status, on, caption] : {std::tuple{LoginStatus::enabled, true, std::optional<QString>()},
             std::tuple{LoginStatus::requiresApproval, false, std::optional<QString>(SettingsView::kLoginApprovalCaption)},
             std::tuple{LoginStatus::other, false, std::optional<QString>()}}) {
        SettingsView::Setup s = setup();
        s.loginStatus = status;
        auto view = shown(s);
        EXPECT_EQ(view->loginSwitch()->isChecked(), on);
        EXPECT_EQ(view->loginRow()->caption(), caption);
    }
}

TEST_F(SettingsViewTest, feedbackOpensAMailWithSubjectVersionAndSystem)
{
    auto view = shown(setup());
    view->feedbackLink()->click();
    ASSERT_EQ(calls.opened.size(), 1u);
    const QUrl& url = calls.opened.front();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // In a mailto URL the address is the path.
    EXPECT_EQ(url.path(), SettingsView::kFeedbackAddress);
    const QUrlQuery query(url);
    // Exactly two items, with the subject first and then the body.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).front().first, QStringLiteral("subject"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("brindo feedback"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral("hey there,\n\n\n\n---\nbrindo version: 0.2.0\nLinux version: Debian GNU/Linux 12 (bookworm)"));
}

TEST_F(SettingsViewTest, aDevBuildSaysSoInTheMail)
{
    // No version reads as "dev build"; only the end of the body is checked here.
    EXPECT_TRUE(SettingsView::feedbackBody(QStringLiteral("sam"), std::nullopt, QStringLiteral("Fedora 40"))
                    .endsWith(QStringLiteral("---\nbrindo version: dev build\nLinux version: Fedora 40")));
}

TEST_F(SettingsViewTest, theMailBodySurvivesCharactersThatSplitAQuery)
{
    // Holds &, =, +, #, ?, a percent escape and a newline, each of which could split or change a
    // query if not encoded.
    const QString body = QStringLiteral("a&b=c+d #e?f%20\nnext line");
    const std::optional<QUrl> url = SettingsView::feedbackUrl(QStringLiteral("feedback@brindo.app"), body);
    ASSERT_TRUE(url);
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    // Two items means the & and = in the body did not start new ones.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_FALSE(url->toEncoded().contains(' '));
    EXPECT_FALSE(url->toEncoded().contains('\n'));
}

TEST_F(SettingsViewTest, anAddressThatCannotFormAMailOpensNothing)
{
    // An empty or blank address, or one bringing its own query or fragment, gives no URL.
    for (const char* address : {"", "   ", "a@b.c?cc=evil@x.y", "a@b.c#x"}) {
        EXPECT_EQ(SettingsView::feedbackUrl(QString::fromLatin1(address), QStringLiteral("hi")), std::nullopt) << address;
    }
    SettingsView::Setup s = setup();
    // With an empty address the feedback link opens nothing.
    s.feedbackAddress = QString();
    auto view = shown(s);
    view->feedbackLink()->click();
    EXPECT_TRUE(calls.opened.empty());
}

TEST_F(SettingsViewTest, recordersComeFromTheFactoryAt130Wide)
{
    QStringList asked;
    SettingsView::Setup s = setup();
    // The factory is asked for each recorder by name and answers with a label named after it, so
    // the rows can be matched.
    s.makeRecorder = [&asked](const QString& name) -> QWidget* {
        asked << name;
        auto* label = new QLabel(QStringLiteral("⌃T"));
        label->setObjectName(name);
        return label;
    };
    auto view = shown(s);
    // Asked for add and then done, in row order.
    EXPECT_EQ(asked, (QStringList{"add", "done"}));
    EXPECT_EQ(view->rows()[2]->control()->objectName(), QStringLiteral("add"));
    EXPECT_EQ(view->rows()[3]->control()->objectName(), QStringLiteral("done"));
    // The view sets the width to 130, whatever the label would take.
    EXPECT_EQ(view->rows()[2]->control()->width(), 130);

    // Without a factory, a placeholder holds the place.
    auto plain = shown(setup());
    EXPECT_NE(qobject_cast<RecorderPlaceholder*>(plain->rows()[2]->control()), nullptr);
    EXPECT_EQ(plain->rows()[3]->control()->width(), 130);
}

TEST_F(SettingsViewTest, theTourButtonTakesTheTour)
{
    auto view = shown(setup());
    QTest::mouseClick(view->tourButton(), Qt::LeftButton);
    EXPECT_EQ(calls.tours, 1);
    // The button spans 320 of the view's 360.
    EXPECT_EQ(view->tourButton()->width(), 320);
}

TEST_F(SettingsViewTest, theLightSchemeIsTheSettingsPaletteAndTheDarkOneBlack)
{
    const Palette light = SettingsView::palette(SettingsView::ColorScheme::light);
    EXPECT_EQ(light.fill, colorFromHex(0xF7F7F9));
    EXPECT_EQ(light.ink, colorFromHex(0x1C1C1E));
    EXPECT_EQ(light.muted, colorFromHex(0x8E8E93));
    EXPECT_EQ(light.row, colorFromHex(0xFFFFFF));
    EXPECT_EQ(light.raised, colorFromHex(0xE3E3E8));
    EXPECT_EQ(light.done, colorFromHex(0x2E7D4F));
    EXPECT_EQ(SettingsView::palette(SettingsView::ColorScheme::dark), Palette::black());
}

TEST_F(SettingsViewTest, rendersInLightAndDark)
{
    for (const auto scheme : {SettingsView::ColorScheme::light, SettingsView::ColorScheme::dark}) {
        SettingsView::Setup s = setup();
        s.colorScheme = scheme;
        s.hasIdentifier = false;
        auto view = shown(s);
        const Palette palette = SettingsView::palette(scheme);
        // Rendered at scale 2, so a point (x, y) of the view is pixel (2x, 2y) of the image.
        const QImage image = test::render(*view, 2.0);
        const bool light = scheme == SettingsView::ColorScheme::light;
        test::saveSnapshot(image, light ? QStringLiteral("settings-light") : QStringLiteral("settings-dark"));
        // The backdrop in the corner, and a row's card beside its title.
        EXPECT_EQ(image.pixelColor(4, 4).rgb(), palette.fill.rgb());
        const QRect row = view->rows()[0]->geometry();
        // 30 right and 3 below the row's top-left corner lies on the row's card.
        EXPECT_EQ(image.pixelColor((row.left() + 30) * 2, (row.top() + 3) * 2).rgb(), palette.row.rgb());
        // The switch's track is ink while on.
        const QRect toggle = view->nudgesSwitch()->geometry().translated(row.topLeft());
        EXPECT_EQ(image.pixelColor((toggle.left() + 4) * 2, toggle.center().y() * 2).rgb(), palette.ink.rgb());
    }
}

#include "app/Tour/TourCardPanel.h"

#include "app/Tour/CardControl.h"
#include "app/Tour/TourCardView.h"
#include "app/Tour/TourDemo.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Tour/TourDemoScene.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/Panel.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/Snapshot.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

bool isViewable(xcb_window_t window)
{
    auto* reply = xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Real input through the X server, as a user's would arrive.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class TourCardX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        card = std::make_unique<TourCardPanel>(screens, ViewContext{clock, queue, measurer}, windowSystem);
    }

    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    QtTextMeasurer measurer;
    std::shared_ptr<X11WindowSystem> windowSystem;
    std::unique_ptr<TourCardPanel> card;
};

} // namespace

// The film's stage lives off screen: only the card is on the desktop, and
// the camera shows the stage inside it.
TEST_F(TourCardX11Test, cardShowsTheFilmWithoutPuttingTheStageOnScreen)
{
    card->model().step.set(TourStep::peek);
    card->model().body.set(body(TourStep::peek, true, card->model().addKey.peek(), card->model().doneKey.peek()));
    card->place(*screens.mainScreen());
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card->panel(), kWaitMs));
    auto* demo = qobject_cast<TourDemo*>(card->view().pictureView());
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return demo->isPlaying(); }, kWaitMs));
    ASSERT_NE(demo->scene(), nullptr);
    EXPECT_TRUE(demo->scene()->isVisible());
    EXPECT_FALSE(isViewable(static_cast<xcb_window_t>(demo->scene()->winId())));

    // Into the film: the list is open and the camera has moved to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return demo->model().isExpanded.peek() && demo->presentedCamera() == demo->camera(); }, kWaitMs));
    const QRect frame = card->panel().geometry();
    const QPoint filmCentre = demo->mapTo(&card->panel(), QPoint(int(TourDemo::kWindowWidth / 2), int(TourDemo::kWindowHeight) - 10));
    // The server shows the drawn frame a moment after it is drawn.
    QImage shot;
    static_cast<void>(QTest::qWaitFor([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(frame);
        return shot.pixelColor(filmCentre) != QColor(0xF7, 0xF7, 0xF9);
    }, kWaitMs));
    test::saveSnapshot(shot, QStringLiteral("x11-card-peek"));
    EXPECT_NE(shot.pixelColor(filmCentre), QColor(0xF7, 0xF7, 0xF9)) << "the film is drawn inside the card";

    card->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->panel().isOrderedIn(); }, kWaitMs));
    EXPECT_FALSE(demo->isPlaying());
}

// The footer's last slot holds the forward link on a revisited step and the
// skip link (faded out there) on top of it: a real press at the link's centre
// must reach the link that shows, in either state.
TEST_F(TourCardX11Test, aRealClickInTheFooterReachesTheLinkThatShows)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs xdotool";
    }
    int forwards = 0;
    int skips = 0;
    TourCardModel& model = card->model();
    model.onForward = [&] { ++forwards; };
    model.onSkipStep = [&] { ++skips; };
    // The move step has no film: nothing on the card moves meanwhile.
    model.step.set(TourStep::move);
    model.body.set(body(TourStep::move, true, model.addKey.peek(), model.doneKey.peek()));
    card->place(*screens.mainScreen());
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card->panel(), kWaitMs));

    struct Case {
        const char* name;
        bool revisiting;
        bool canSkip;
        CardControl* link;
        int* calls;
    };
    const Case cases[] = {
        {"forward link of a step gone back to", true, false, card->view().forwardLink(), &forwards},
        {"skip link of a step waited on", false, true, card->view().skipLink(), &skips},
        {"forward link of a skippable step gone back to", true, true, card->view().forwardLink(), &forwards},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.isRevisiting.set(c.revisiting);
        model.canSkipStep.set(c.canSkip);
        // Past the footer's cross-fade.
        QTest::qWait(400);
        ASSERT_TRUE(c.link->isVisible());
        const int before = *c.calls;
        const int otherBefore = forwards + skips;
        QCursor::setPos(c.link->mapToGlobal(c.link->rect().center()));
        QTest::qWait(100);
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return *c.calls == before + 1; }, 2000)) << "the press reached the link";
        EXPECT_EQ(forwards + skips, otherBefore + 1) << "and nothing else";
        QCursor::setPos(10, 10);
    }
}

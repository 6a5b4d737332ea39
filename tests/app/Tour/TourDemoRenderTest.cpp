#include "app/Tour/TourDemo.h"

#include "TourHarness.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

struct FilmBeat {
    TourDemo::Kind kind;
    const char* name;
    double at;
    GhostPlacement placement = GhostPlacement();
    Colorway colorway = Colorway::black;
    // On the laptop display with a notch, else on one without.
    bool notched = false;
};

class TourDemoRenderTest : public ::testing::TestWithParam<FilmBeat> {};

} // namespace

TEST_P(TourDemoRenderTest, drawsTheFilmAtItsBeat)
{
    test::TourHarness harness;
    const FilmBeat beat = GetParam();
    if (beat.notched) {
        harness.screens.setScreens({FakeScreens::notchedScreen()});
    }
    TourDemo demo(beat.kind, beat.colorway, beat.placement, QStringLiteral("Ctrl+T"), harness.context(), &harness.screens);
    demo.show();
    harness.play(beat.at);
    const QImage image = test::onBackdrop(test::render(demo, 2));
    test::saveSnapshot(image, QStringLiteral("film-%1").arg(QString::fromLatin1(beat.name)));
    // The camera shows the mock desktop, never the backdrop, inside its window.
    EXPECT_NE(image.pixelColor(int(TourDemo::kWindowWidth), int(TourDemo::kWindowHeight)), QColor(0xd0, 0xd2, 0xd6));
}

INSTANTIATE_TEST_SUITE_P(Beats, TourDemoRenderTest,
    ::testing::Values(FilmBeat{TourDemo::Kind::addTask, "add-keys", 1.1}, FilmBeat{TourDemo::Kind::addTask, "add-typing", 2.9},
        FilmBeat{TourDemo::Kind::addTask, "add-closed", 4.8}, FilmBeat{TourDemo::Kind::seeYourDay, "day-pointing", 1.55},
        FilmBeat{TourDemo::Kind::seeYourDay, "day-open", 3.0}, FilmBeat{TourDemo::Kind::timer, "timer-draining", 2.0},
        FilmBeat{TourDemo::Kind::timer, "timer-message", 6.0}, FilmBeat{TourDemo::Kind::colors, "colors-pink", 1.0},
        FilmBeat{TourDemo::Kind::colors, "colors-blue", 2.2},
        FilmBeat{TourDemo::Kind::addTask, "add-typing-up", 2.9, GhostPlacement::spot(GhostSpot::bottomMiddle), Colorway::mint},
        FilmBeat{TourDemo::Kind::timer, "timer-message-pill", 6.0, GhostPlacement::spot(GhostSpot::topRight), Colorway::light},
        FilmBeat{TourDemo::Kind::seeYourDay, "day-open-up", 3.0, GhostPlacement::spot(GhostSpot::bottomLeft), Colorway::lavender},
        FilmBeat{TourDemo::Kind::colors, "colors-blue-free", 2.2, GhostPlacement::free(0.5, 0.5), Colorway::black},
        FilmBeat{TourDemo::Kind::addTask, "add-placeholder", 1.8},
        FilmBeat{TourDemo::Kind::addTask, "add-placeholder-notch", 1.8, GhostPlacement(), Colorway::black, true},
        FilmBeat{TourDemo::Kind::addTask, "add-typing-notch", 2.9, GhostPlacement(), Colorway::black, true},
        FilmBeat{TourDemo::Kind::timer, "timer-message-notch", 6.0, GhostPlacement(), Colorway::black, true},
        FilmBeat{TourDemo::Kind::timer, "timer-message-up", 6.0, GhostPlacement::spot(GhostSpot::bottomMiddle), Colorway::mint},
        FilmBeat{TourDemo::Kind::colors, "colors-click-up", 1.75, GhostPlacement::spot(GhostSpot::bottomRight), Colorway::black},
        FilmBeat{TourDemo::Kind::colors, "colors-click", 1.75}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

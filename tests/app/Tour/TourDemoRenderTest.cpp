#include "app/Tour/TourDemo.h"

#include "TourHarness.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Tour/TourDemoScene.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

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

namespace {

// Where a film's frames are checked: the stretches of one pass (and the start
// of the next) in which something opens, closes or starts over.
struct FilmStretches {
    TourDemo::Kind kind;
    const char* name;
    GhostPlacement placement;
    std::vector<std::pair<double, double>> stretches;
    bool notched = false;
};

void PrintTo(const FilmStretches& film, std::ostream* out)
{
    *out << film.name;
}

// A film filmed at a device pixel ratio.
using FilmAtRatio = std::tuple<FilmStretches, double>;

// A frame seen through the camera, with what it takes to tell where a pixel
// of it lies in the scene.
struct FilmFrame {
    double at = 0;
    QImage image;
    TourDemo::Camera camera;
    NotchRootView::Background surface;
    double menuHeight = 0;
    QPointF cursor;
    std::optional<QPointF> ringAt;
    bool showsPointer = false;
    // The add field's row, drawn in front of the overlay.
    std::optional<QRectF> field;
    // The message pill's rectangle, also in front.
    std::optional<QRectF> message;

    // The scene point at the centre of a pixel of the camera window.
    QPointF scenePoint(int x, int y) const
    {
        return camera.focus
            + (QPointF(x + 0.5, y + 0.5) - QPointF(TourDemo::kWindowWidth / 2, TourDemo::kWindowHeight / 2)) / camera.scale;
    }

    // Inside the surface's rounded rectangle grown by `margin` (shrunk for a
    // negative one); the corners taken as quarter circles.
    bool onSurface(QPointF p, double margin) const
    {
        const QRectF r = QRectF(surface.rect.minX(), surface.rect.minY(), surface.rect.w(), surface.rect.h())
                             .adjusted(-margin, -margin, margin, margin);
        if (!r.contains(p)) {
            return false;
        }
        const double top = std::max(0.0, surface.topRadius + margin);
        const double bottom = std::max(0.0, surface.bottomRadius + margin);
        const auto outsideCorner = [&p](QPointF centre, double radius, bool left, bool upper) {
            const bool inCorner = (left ? p.x() < centre.x() : p.x() > centre.x()) && (upper ? p.y() < centre.y() : p.y() > centre.y());
            return inCorner && std::hypot(p.x() - centre.x(), p.y() - centre.y()) > radius;
        };
        return !outsideCorner(QPointF(r.left() + top, r.top() + top), top, true, true)
            && !outsideCorner(QPointF(r.right() - top, r.top() + top), top, false, true)
            && !outsideCorner(QPointF(r.left() + bottom, r.bottom() - bottom), bottom, true, false)
            && !outsideCorner(QPointF(r.right() - bottom, r.bottom() - bottom), bottom, false, false);
    }

    // The pointer and its ring may stand anywhere.
    bool nearPointer(QPointF p) const
    {
        if (!showsPointer) {
            return false;
        }
        const double slack = 2 / camera.scale;
        if (QRectF(cursor - QPointF(2, 2), QSizeF(16, 24)).adjusted(-slack, -slack, slack, slack).contains(p)) {
            return true;
        }
        return ringAt && std::hypot(p.x() - ringAt->x(), p.y() - ringAt->y()) < 22 + slack;
    }

    // Inside the camera's rounded window, clear of its soft edge.
    bool inWindow(int x, int y) const { return qAlpha(pixel(x, y)) == 255; }
    QRgb pixel(int x, int y) const { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

    // The pill may stand anywhere in its rectangle.
    bool onMessage(QPointF p, double margin) const
    {
        return message && message->adjusted(-margin, -margin, margin, margin).contains(p);
    }
};

// The mock desktop's colour at a scene height: its gradient, under the menu strip at the top.
QColor desktopAt(double y, double menuHeight)
{
    const auto mix = [](QRgb a, QRgb b, double t) {
        return QColor::fromRgbF(float(qRed(a) + (qRed(b) - qRed(a)) * t) / 255, float(qGreen(a) + (qGreen(b) - qGreen(a)) * t) / 255,
            float(qBlue(a) + (qBlue(b) - qBlue(a)) * t) / 255);
    };
    const double t = std::clamp(y / TourDemo::kSceneHeight, 0.0, 1.0);
    QColor colour = t < 0.5 ? mix(0x263042, 0x313848, t / 0.5) : mix(0x313848, 0x3D3628, (t - 0.5) / 0.5);
    if (y < menuHeight) {
        colour = mix(colour.rgb(), 0x1C1C20, TourDemoScene::kMenuOpacity);
    }
    return colour;
}

int channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// A picture at a device pixel ratio brought to one pixel a point, each pixel
// the average of those it covers, as a screen of that ratio shows it.
QImage toPoints(const QImage& image, QSize points)
{
    if (image.size() == points) {
        return image;
    }
    QImage small = image.scaled(points, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(1);
    return small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Steps the film's clock 15 ms at a time through its stretches and hands each
// frame inside them to `check`; filmed at `ratio`, if given, and seen at one
// pixel a point.
template <typename Check>
void watchFrames(test::TourHarness& harness, const FilmStretches& film, std::optional<double> ratio, Check check)
{
    if (film.notched) {
        harness.screens.setScreens({FakeScreens::notchedScreen()});
    }
    TourDemo demo(film.kind, Colorway::black, film.placement, QStringLiteral("Ctrl+T"), harness.context(), &harness.screens);
    demo.show();
    const double end = film.stretches.back().second;
    constexpr double kStep = 0.015;
    for (int i = 0; i * kStep <= end; ++i) {
        const double at = i * kStep;
        if (i > 0) {
            harness.queue.advance(kStep);
        }
        const bool watched = std::any_of(film.stretches.begin(), film.stretches.end(),
            [at](const auto& stretch) { return at >= stretch.first && at <= stretch.second; });
        if (!watched) {
            continue;
        }
        FilmFrame frame;
        frame.at = at;
        if (ratio) {
            frame.image = toPoints(test::render(demo, *ratio), demo.size());
        }
        frame.camera = demo.presentedCamera();
        frame.surface = demo.scene()->rootView()->presentedBackground();
        frame.menuHeight = TourDemo::menuHeight(TourDemo::notchScreen(&harness.screens));
        frame.cursor = demo.presentedCursor();
        frame.ringAt = demo.state().ringAt;
        frame.showsPointer = TourDemoScene::showsPointer(film.kind);
        if (const std::optional<PanelRect>& input = demo.model().inputRect.peek()) {
            frame.field = QRectF(input->minX(), input->minY(), input->w(), input->h());
        }
        frame.message = demo.presentedMessageRect();
        check(demo, frame);
    }
}

// The films' pictures, filmed on a plain screen and on one of ratio 2.
class TourDemoFramesTest : public ::testing::TestWithParam<FilmAtRatio> {
protected:
    const FilmStretches& film() const { return std::get<0>(GetParam()); }
    double ratio() const { return std::get<1>(GetParam()); }
    QString frameName(const char* what, double at) const
    {
        return QStringLiteral("%1-%2-x%3-%4")
            .arg(QString::fromLatin1(what), QString::fromLatin1(film().name))
            .arg(ratio())
            .arg(int(std::lround(at * 1000)));
    }
    template <typename Check>
    void everyFrame(Check check)
    {
        watchFrames(harness, film(), ratio(), check);
    }

    test::TourHarness harness;
};

// The films' camera, whatever the ratio.
class TourDemoCameraTest : public ::testing::TestWithParam<FilmStretches> {
protected:
    test::TourHarness harness;
};

} // namespace

// The real overlay is cut to the surface it draws, and the add field only
// shows on that surface: nothing of the character's, the list's or the
// field's is ever seen on the desktop beside it.
TEST_P(TourDemoFramesTest, nothingOfTheOverlayShowsOffItsSurface)
{
    everyFrame([&](TourDemo&, const FilmFrame& frame) {
        int stray = 0;
        QString first;
        for (int y = 0; y < int(TourDemo::kWindowHeight); ++y) {
            for (int x = 0; x < int(TourDemo::kWindowWidth); ++x) {
                const QPointF p = frame.scenePoint(x, y);
                const double pixel = 1 / frame.camera.scale;
                if (!frame.inWindow(x, y) || frame.onSurface(p, 2 + 1.5 * pixel) || frame.nearPointer(p)
                    || frame.onMessage(p, 1.5 * pixel) || std::abs(p.y() - frame.menuHeight) < 1.5 * pixel) {
                    continue;
                }
                const QColor seen = QColor::fromRgb(frame.pixel(x, y));
                if (channelDistance(seen, desktopAt(p.y(), frame.menuHeight)) > 10) {
                    if (stray++ == 0) {
                        first = QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(seen.name());
                    }
                }
            }
        }
        if (stray > 0) {
            test::saveSnapshot(frame.image, frameName("stray", frame.at));
        }
        EXPECT_EQ(stray, 0) << "at " << frame.at << " s, first at " << first.toStdString();
    });
}

// Through the camera the overlay looks as the real view draws itself, only
// smaller: the list fading in and out is neither enlarged nor moved (a pixel
// of difference is the camera's rounding).
TEST_P(TourDemoFramesTest, theOverlayIsFilmedAtTheCamerasScale)
{
    everyFrame([&](TourDemo& demo, const FilmFrame& frame) {
        NotchRootView* root = demo.scene()->rootView();
        QImage real(root->size(), QImage::Format_ARGB32_Premultiplied);
        real.fill(Qt::transparent);
        root->render(&real, QPoint(), QRegion(), QWidget::DrawChildren);
        // The real view as the camera would see it: each pixel of the window
        // (and one around it) the average of what it covers of the view.
        const int width = int(TourDemo::kWindowWidth) + 2;
        const int height = int(TourDemo::kWindowHeight) + 2;
        std::vector<std::array<double, 3>> seen(size_t(width * height));
        const double half = 0.5 / frame.camera.scale;
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const QPointF p = frame.scenePoint(i - 1, j - 1);
                std::array<double, 3> sum{};
                int n = 0;
                for (int y = int(std::ceil(p.y() - half - 0.5)); y + 0.5 <= p.y() + half; ++y) {
                    for (int x = int(std::ceil(p.x() - half - 0.5)); x + 0.5 <= p.x() + half; ++x) {
                        const QRgb c = reinterpret_cast<const QRgb*>(real.constScanLine(std::clamp(y, 0, real.height() - 1)))[std::clamp(x, 0, real.width() - 1)];
                        sum[0] += qRed(c);
                        sum[1] += qGreen(c);
                        sum[2] += qBlue(c);
                        ++n;
                    }
                }
                for (double& channel : sum) {
                    channel /= std::max(n, 1);
                }
                seen[size_t(j * width + i)] = sum;
            }
        }
        constexpr int kBlock = 4;
        int different = 0;
        double worst = 0;
        QString first;
        for (int by = 0; by + kBlock <= int(TourDemo::kWindowHeight); by += kBlock) {
            for (int bx = 0; bx + kBlock <= int(TourDemo::kWindowWidth); bx += kBlock) {
                bool usable = true;
                for (int y = by; y < by + kBlock && usable; ++y) {
                    for (int x = bx; x < bx + kBlock && usable; ++x) {
                        const QPointF p = frame.scenePoint(x, y);
                        usable = frame.inWindow(x, y) && frame.onSurface(p, -3) && !frame.nearPointer(p)
                            && !(frame.field && frame.field->adjusted(-2, -2, 2, 2).contains(p)) && !frame.onMessage(p, 2);
                    }
                }
                if (!usable) {
                    continue;
                }
                double nearest = 1e9;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        std::array<double, 3> film{};
                        std::array<double, 3> view{};
                        for (int y = by; y < by + kBlock; ++y) {
                            for (int x = bx; x < bx + kBlock; ++x) {
                                const QRgb c = frame.pixel(x, y);
                                const std::array<double, 3>& e = seen[size_t((y + dy + 1) * width + (x + dx + 1))];
                                film[0] += qRed(c);
                                film[1] += qGreen(c);
                                film[2] += qBlue(c);
                                for (size_t k = 0; k < 3; ++k) {
                                    view[k] += e[k];
                                }
                            }
                        }
                        double distance = 0;
                        for (size_t k = 0; k < 3; ++k) {
                            distance = std::max(distance, std::abs(film[k] - view[k]) / (kBlock * kBlock));
                        }
                        nearest = std::min(nearest, distance);
                    }
                }
                worst = std::max(worst, nearest);
                if (nearest > 48 && different++ == 0) {
                    first = QStringLiteral("(%1, %2)").arg(bx).arg(by);
                }
            }
        }
        if (different > 0) {
            test::saveSnapshot(frame.image, frameName("scale", frame.at));
        }
        EXPECT_EQ(different, 0) << "at " << frame.at << " s, first block at " << first.toStdString() << ", worst " << worst;
    });
}

// The camera keeps the whole surface in view while it widens for the field or
// the list and while it narrows again: the film never cuts the character's
// title or face at its edges.
TEST_P(TourDemoCameraTest, theCameraKeepsTheWholeSurfaceInView)
{
    watchFrames(harness, GetParam(), std::nullopt, [&](TourDemo&, const FilmFrame& frame) {
        const auto inWindow = [&frame](double x) {
            return (x - frame.camera.focus.x()) * frame.camera.scale + TourDemo::kWindowWidth / 2;
        };
        EXPECT_GE(inWindow(frame.surface.rect.minX()), -0.5) << "at " << frame.at << " s";
        EXPECT_LE(inWindow(frame.surface.rect.maxX()), TourDemo::kWindowWidth + 0.5) << "at " << frame.at << " s";
    });
}

const std::vector<FilmStretches> kFilms{
    FilmStretches{TourDemo::Kind::addTask, "add", GhostPlacement(), {{1.2, 1.9}, {3.7, 4.1}, {5.45, 5.75}}},
    FilmStretches{TourDemo::Kind::addTask, "add_up", GhostPlacement::spot(GhostSpot::bottomMiddle), {{1.2, 1.9}, {3.7, 4.1}, {5.45, 5.75}}},
    FilmStretches{TourDemo::Kind::addTask, "add_notch", GhostPlacement(), {{1.2, 1.9}, {3.7, 4.1}}, true},
    FilmStretches{TourDemo::Kind::seeYourDay, "day", GhostPlacement(), {{1.55, 2.25}, {4.25, 4.95}, {5.7, 5.95}}},
    FilmStretches{TourDemo::Kind::seeYourDay, "day_up", GhostPlacement::spot(GhostSpot::bottomMiddle), {{1.55, 2.25}, {4.25, 4.95}}},
    FilmStretches{TourDemo::Kind::timer, "timer", GhostPlacement(), {{4.85, 5.2}, {8.45, 9.2}}},
    FilmStretches{TourDemo::Kind::timer, "timer_up", GhostPlacement::spot(GhostSpot::bottomMiddle), {{4.85, 5.2}, {8.45, 9.2}}},
    FilmStretches{TourDemo::Kind::colors, "colors", GhostPlacement(), {{1.7, 2.2}}},
};

// Filmed at the finer ratio, each film must look the same seen at a pixel a point.
INSTANTIATE_TEST_SUITE_P(Films, TourDemoFramesTest, ::testing::Combine(::testing::ValuesIn(kFilms), ::testing::Values(1.0, 2.0)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 1.0 ? "" : "_x2");
    });

INSTANTIATE_TEST_SUITE_P(Films, TourDemoCameraTest, ::testing::ValuesIn(kFilms), [](const auto& info) { return std::string(info.param.name); });

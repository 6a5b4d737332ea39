#include "app/App/AppDelegate.h"

#include "app/Input/AddTaskPanel.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Tour/CardControl.h"
#include "app/Tour/TourCardPanel.h"
#include "app/Tour/TourCardView.h"
#include "app/Tour/TourController.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Panels/Panel.h"
#include "support/Snapshot.h"
#include "x11/support/FakeDesktopServices.h"
#include "x11/support/PointerHand.h"
#include "x11/support/RealServices.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Where the X server has a window now, in root coordinates.
QRect onScreen(const QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_connection_t* c = connection();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    if (!geometry) {
        return {};
    }
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin) {
        return {};
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Runs xrandr; false when it failed. What it printed goes to `output`.
bool xrandr(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return false;
    }
    if (output != nullptr) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return true;
}

// RandR monitors laid over the display's one output for the length of a
// test, as a desktop with several displays has them. The X server keeps
// monitors after their client has gone: every one set here is taken away
// again at the end, and the display is back as it was.
class Monitors {
public:
    Monitors()
    {
        QString query;
        xrandr({QStringLiteral("--query")}, &query);
        for (const QString& line : query.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral(" connected"))) {
                output_ = line.section(QLatin1Char(' '), 0, 0);
                break;
            }
        }
    }
    ~Monitors()
    {
        for (const QString& name : set_) {
            xrandr({QStringLiteral("--delmonitor"), name});
        }
        // Qt hears of it before the next test builds its windows.
        const QRect whole = QRect(QPoint(0, 0), originalSize_);
        (void)QTest::qWaitFor([whole] {
            return QGuiApplication::screens().size() == 1 && QGuiApplication::primaryScreen()->geometry() == whole;
        }, kWaitMs);
    }
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;

    bool isUsable() const { return !output_.isEmpty(); }

    // A monitor over `area` of the output; the one that holds the output
    // stands in for it (it is not reported twice).
    bool add(const QString& name, const QRect& area, bool primary, bool holdsOutput)
    {
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(area.width())
                                     .arg(area.width() / 4)
                                     .arg(area.height())
                                     .arg(area.height() / 4)
                                     .arg(area.x())
                                     .arg(area.y());
        const bool done = xrandr({QStringLiteral("--setmonitor"), (primary ? QStringLiteral("*") : QString()) + name,
            geometry, holdsOutput ? output_ : QStringLiteral("none")});
        if (done) {
            set_.push_back(name);
        }
        return done;
    }
    bool remove(const QString& name)
    {
        std::erase(set_, name);
        return xrandr({QStringLiteral("--delmonitor"), name});
    }

    // Waits until Qt reports exactly these displays (their Qt geometries).
    static bool qtSees(const std::vector<QRect>& displays)
    {
        return QTest::qWaitFor([&displays] {
            const QList<QScreen*> screens = QGuiApplication::screens();
            if (screens.size() != qsizetype(displays.size())) {
                return false;
            }
            for (const QRect& display : displays) {
                const bool found = std::any_of(screens.begin(), screens.end(),
                    [&display](const QScreen* screen) { return screen->geometry() == display; });
                if (!found) {
                    return false;
                }
            }
            return true;
        }, kWaitMs);
    }

private:
    QString output_;
    QSize originalSize_ = QGuiApplication::primaryScreen()->geometry().size();
    std::vector<QString> set_;
};

// The whole program over the real display, its screens and windows, with
// fakes for the desktop services these tests do not touch.
class ScreenChangeX11Test : public ::testing::Test, protected test::RealServices {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> why = test::whyX11Skips({"xrandr", "xdotool"})) {
            GTEST_SKIP() << *why;
        }
        if (QGuiApplication::screens().size() != 1) {
            GTEST_SKIP() << "needs a display with one screen to start from";
        }
        monitors = std::make_unique<Monitors>();
        ASSERT_TRUE(monitors->isUsable()) << "no output to lay monitors over";
        display = QGuiApplication::primaryScreen()->geometry();
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        // The pointer rests away from every window of ours.
        QCursor::setPos(display.left() + 5, display.center().y());
    }

    void TearDown() override
    {
        delegate.reset();
        monitors.reset();
    }

    AppDelegate& launch(std::map<QString, QString> settings)
    {
        AppDelegate::Services services = fakes.services(*this,
            [settings]() -> std::unique_ptr<TaskRepository> {
                auto repository = SQLiteTaskRepository::inMemory();
                for (const auto& [key, value] : settings) {
                    repository->setSetting(key, value);
                }
                return repository;
            });
        delegate = std::make_unique<AppDelegate>(std::move(services));
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        return *delegate;
    }

    void saveScreen(const QString& name)
    {
        // The whole display, whichever monitor is the primary now.
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPoint from = display.topLeft() - screen->geometry().topLeft();
        test::saveSnapshot(screen->grabWindow(0, from.x(), from.y(), display.width(), display.height()).toImage(), name);
    }

    QRect display;
    std::unique_ptr<Monitors> monitors;
    test::FakeDesktopServices fakes;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// The add field is open when RandR shrinks the display, or takes away the
// one the character is on: the field comes along against the character on
// the display it is on now, and what is typed next still goes into it.
TEST_F(ScreenChangeX11Test, theOpenAddFieldComesAlongToTheScreenTheCharacterIsOnNow)
{
    const int w = display.width();
    const int h = display.height();
    struct Case {
        const char* name;
        const char* spot;
        // Monitor name, area, primary, holds the output.
        std::vector<std::tuple<QString, QRect, bool, bool>> before;
        std::vector<QString> removed;
        std::vector<std::tuple<QString, QRect, bool, bool>> added;
        QRect after;
    };
    const QRect left(0, 0, w / 2, h);
    const QRect right(w / 2, 0, w - w / 2, h);
    const QRect small(0, 0, w * 2 / 3, h * 2 / 3);
    const std::vector<Case> cases = {
        {"bottom right, the display shrinks", "bottomRight", {{"brindo-wide", display, true, true}}, {"brindo-wide"},
            {{"brindo-small", small, true, true}}, small},
        {"top centre, its display goes away", "notch",
            {{"brindo-left", left, true, false}, {"brindo-right", right, false, true}}, {"brindo-left"}, {}, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRect> displays;
        for (const auto& [name, area, primary, holdsOutput] : c.before) {
            ASSERT_TRUE(monitors->add(name, area, primary, holdsOutput));
            displays.push_back(area);
        }
        ASSERT_TRUE(Monitors::qtSees(displays));
        launch({{QStringLiteral("ghost.spot"), QString::fromUtf8(c.spot)}, {QStringLiteral("tour.seen"), QStringLiteral("yes")}});
        NotchPanel& character = delegate->notch()->panel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return character.isVisible() && !onScreen(character).isEmpty(); }, kWaitMs));
        delegate->addTaskShortcut();
        AddTaskPanel& field = delegate->addPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.isOpen() && field.isVisible(); }, kWaitMs));
        // The keys come from the shortcut's hold, which is a stand-in here.
        QTest::keyClicks(field.field(), QStringLiteral("buy"));
        ASSERT_EQ(field.field()->text(), QStringLiteral("buy"));
        QTest::qWait(200);
        saveScreen(QStringLiteral("screen-change-%1-before").arg(c.spot));

        for (const QString& name : c.removed) {
            ASSERT_TRUE(monitors->remove(name));
        }
        for (const auto& [name, area, primary, holdsOutput] : c.added) {
            ASSERT_TRUE(monitors->add(name, area, primary, holdsOutput));
        }
        ASSERT_TRUE(Monitors::qtSees({c.after}));
        // The server moves the two windows one after the other: both are
        // waited for, the field against the character on the display left.
        QRect fieldNow;
        QRect characterNow;
        const bool together = QTest::qWaitFor([&] {
            fieldNow = onScreen(field);
            characterNow = onScreen(character);
            return c.after.contains(fieldNow) && c.after.contains(characterNow) && characterNow.contains(fieldNow)
                && fieldNow.width() == characterNow.width();
        }, kWaitMs);
        QTest::qWait(200);
        saveScreen(QStringLiteral("screen-change-%1-after").arg(c.spot));
        EXPECT_TRUE(together) << "the field is on the display left, over the character's input area";
        EXPECT_TRUE(c.after.contains(characterNow));
        EXPECT_TRUE(characterNow.contains(fieldNow)) << "over the character's input area";
        EXPECT_EQ(fieldNow.width(), characterNow.width());
        EXPECT_TRUE(field.isOpen());

        QTest::keyClicks(field.field(), QStringLiteral(" milk"));
        QTest::keyClick(field.field(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto& tasks = delegate->store()->state().tasks;
            return tasks.size() == 1 && tasks.front().title == QStringLiteral("buy milk");
        }, kWaitMs));

        delegate.reset();
        for (const auto& [name, area, primary, holdsOutput] : c.added) {
            ASSERT_TRUE(monitors->remove(name));
        }
        for (const auto& [name, area, primary, holdsOutput] : c.before) {
            monitors->remove(name);
        }
        ASSERT_TRUE(Monitors::qtSees({display}));
    }
}

// The tour's first card shows when the display it is on goes away: it comes
// to the display left, whole, and its button takes a click there.
TEST_F(ScreenChangeX11Test, theTourCardComesToTheScreenLeftAndItsButtonTakesAClick)
{
    const QRect left(0, 0, display.width() / 2, display.height());
    const QRect right(display.width() / 2, 0, display.width() - display.width() / 2, display.height());
    ASSERT_TRUE(monitors->add(QStringLiteral("brindo-left"), left, true, false));
    ASSERT_TRUE(monitors->add(QStringLiteral("brindo-right"), right, false, true));
    ASSERT_TRUE(Monitors::qtSees({left, right}));
    launch({});
    TourController& tour = delegate->tour();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tour.isRunning() && tour.card().panel().isVisible(); }, 3 * kWaitMs));
    Panel& card = tour.card().panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.contains(onScreen(card)); }, kWaitMs));

    ASSERT_TRUE(monitors->remove(QStringLiteral("brindo-left")));
    ASSERT_TRUE(Monitors::qtSees({right}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right.contains(onScreen(card)); }, kWaitMs))
        << "the card is wholly on the display left";
    // The click goes where the card has come to rest, not where it passes.
    QRect resting;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect before = onScreen(card);
        QTest::qWait(150);
        resting = onScreen(card);
        return resting == before && right.contains(resting);
    }, kWaitMs));
    saveScreen(QStringLiteral("screen-change-tour-card"));

    CardControl* button = tour.card().view().mainButton();
    ASSERT_NE(button, nullptr);
    const QPoint centre = resting.topLeft() + button->mapTo(&card, button->rect().center());
    ASSERT_TRUE(right.contains(centre));
    ASSERT_TRUE(test::xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tour.progress() && tour.progress()->current == TourStep::add; }, kWaitMs))
        << "the welcome step is passed";
}

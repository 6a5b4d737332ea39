// What the screen shows while a save waits on another program, on every
// desktop: with and without a compositing manager, at one and two device
// pixels to a point. The main thread waits with the save, so nothing of the
// toolkit's paints meanwhile; a failure told just before must be on the
// screen already.

#include "app/App/AppDelegate.h"
#include "app/Drawing/Palette.h"
#include "app/Input/AddTaskPanel.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/StoreFixtures.h"
#include "core/TaskStore.h"
#include "platform/Panels/Panel.h"

#include "support/Snapshot.h"
#include "x11/support/Desktops.h"
#include "x11/support/FakeDesktopServices.h"
#include "x11/support/FrameGrabber.h"

#include <QCursor>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;
// As long as a real save waits on another program's lock.
constexpr std::chrono::milliseconds kSaveWait(5000);
// The desktop behind the panels, none of their colours.
constexpr quint32 kDesktop = 0x8A9BB0;

// The toast in its black look, read: mostly its black capsule, with white
// words across most of its width.
bool showsWords(const QImage& image)
{
    int fill = 0;
    int ink = 0;
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (test::near(pixel, 0x000000, 16)) {
                ++fill;
            } else if (qGray(pixel) > 160 && !test::near(pixel, kDesktop, 24)) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const int area = image.width() * image.height();
    return fill * 2 >= area && ink >= area / 40 && (right - left) * 2 >= image.width();
}

class WhileASaveWaitsX11Test : public test::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !windowSystem) {
            return;
        }
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(desktop.width() / 2, desktop.height() * 2 / 3);
        background = std::make_unique<test::DesktopColour>(kDesktop);
    }

    void TearDown() override
    {
        delegate.reset();
        background.reset();
        DesktopTest::TearDown();
    }

    // The whole program over the real display, with fakes for the desktop
    // services this test does not touch, on a database whose saves the test
    // makes fail.
    AppDelegate& launch()
    {
        AppDelegate::Services services = fakes.services(*this,
            [this]() -> std::unique_ptr<TaskRepository> {
                auto inner = SQLiteTaskRepository::inMemory();
                inner->setSetting(QStringLiteral("tour.seen"), QStringLiteral("yes"));
                inner->setSetting(QStringLiteral("checkin.on"), QStringLiteral("off"));
                auto flaky = std::make_unique<fixtures::FlakyRepository>(std::move(inner));
                repository = flaky.get();
                return flaky;
            });
        delegate = std::make_unique<AppDelegate>(std::move(services));
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        return *delegate;
    }

    test::FakeDesktopServices fakes;
    fixtures::FlakyRepository* repository = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<test::DesktopColour> background;
};

} // namespace

// A change fails and is told, and the next one starts in the same turn of
// the main loop (its keys waited for the first one's answer): while its save
// waits, the toast reads on the screen, its words drawn.
TEST_P(WhileASaveWaitsX11Test, aFailureToldJustBeforeReadsOnTheScreenWhileTheNextSaveWaits)
{
    if (ranElsewhere()) {
        return;
    }
    AppDelegate& app = launch();
    NotchController& notch = *app.notch();
    UndoToastPanel& toast = app.undoToast();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notch.panel(), kWaitMs));
    app.store()->add(QStringLiteral("stretch"), true);
    QTest::qWait(500);
    ASSERT_EQ(notch.palette(), Palette::black());

    repository->failSaves = true;
    app.markDoneShortcut();
    ASSERT_TRUE(toast.failure()) << "the first change is told as it fails";

    std::optional<test::Frame> read;
    QRect where;
    int saves = 0;
    repository->onSave = [&] {
        ++saves;
        where = device(toast.panel().geometry());
        test::FrameGrabber grabber(where);
        read = grabber.waitFor(showsWords, kSaveWait);
        const std::vector<test::Frame> frames = grabber.stop();
        if (!frames.empty()) {
            test::saveSnapshot(frames.back().image, shotName(QStringLiteral("x11-toast-while-a-save-waits")));
        }
    };
    app.markDoneShortcut();
    EXPECT_EQ(saves, 1);
    EXPECT_GE(where.width(), 200 * ratio()) << "the failure's look, far wider than \"undo\"";
    EXPECT_TRUE(read) << "no frame in " << kSaveWait.count() << " ms showed the toast's words";
}

// A failure was told, and in the same turn the next add's title came whole,
// Return and all, before its field could show (typed while the last save
// waited): the field takes it unseen, and its save waits. The character reads
// on the screen meanwhile: at rest, the field's area closed again with the
// Return rather than half open, and its words in the row rather than an
// empty box.
TEST_P(WhileASaveWaitsX11Test, anAddTakenUnseenLeavesTheCharacterWholeWithItsWordsWhileItsSaveWaits)
{
    if (ranElsewhere()) {
        return;
    }
    AppDelegate& app = launch();
    NotchController& notch = *app.notch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notch.panel(), kWaitMs));
    QTest::qWait(500);
    ASSERT_EQ(notch.palette(), Palette::black());
    ASSERT_TRUE(app.store()->state().tasks.isEmpty()) << "the row says the empty day's words";
    ASSERT_FALSE(notch.placement().opensUp());

    repository->failSettings = true;
    notch.actions().setColorway(Colorway::mint);
    ASSERT_TRUE(app.undoToast().failure());
    fakes.shortcuts.hold.holding = true;
    fakes.shortcuts.hold.opening.typedAhead = true;
    fakes.shortcuts.hold.opening.closed = true;
    app.addTaskShortcut();
    AddTaskPanel& field = app.addPanel();
    field.field()->insert(QStringLiteral("water the plants"));
    repository->failSaves = true;

    const int row = qRound(notch.compactFrame().h()) * ratio();
    // The words in the row's text wing (the face's wing left out), and
    // nothing below the row but the character's fill.
    const auto wholeWithWords = [row](const QImage& image) {
        const int wing = image.width() - 40 * ratio();
        int ink = 0;
        for (int y = 0; y < row; ++y) {
            for (int x = 0; x < wing; ++x) {
                const QRgb pixel = image.pixel(x, y);
                ink += qGray(pixel) > 80 && !test::near(pixel, kDesktop, 24) ? 1 : 0;
            }
        }
        const int inset = 12 * ratio();
        int fill = 0;
        int area = 0;
        for (int y = row; y < image.height() - inset; ++y) {
            for (int x = inset; x < image.width() - inset; ++x) {
                fill += test::near(image.pixel(x, y), 0x000000, 16) ? 1 : 0;
                ++area;
            }
        }
        return ink >= 30 * ratio() * ratio() && fill * 100 >= area * 98;
    };
    std::optional<test::Frame> read;
    QRect where;
    int saves = 0;
    repository->onSave = [&] {
        ++saves;
        EXPECT_FALSE(field.showsAnything()) << "the field takes its title unseen";
        where = device(notch.panel().geometry());
        test::FrameGrabber grabber(where);
        read = grabber.waitFor(wholeWithWords, kSaveWait);
        const std::vector<test::Frame> frames = grabber.stop();
        if (!frames.empty()) {
            test::saveSnapshot(frames.back().image, shotName(QStringLiteral("x11-character-while-a-save-waits")));
        }
    };
    field.returnPressed(false);
    EXPECT_EQ(saves, 1);
    EXPECT_LT(where.height(), qRound(notch.compactFrame().h() + AddTaskPanel::kHeight) * ratio())
        << "the character without the field's area";
    EXPECT_TRUE(read) << "no frame in " << kSaveWait.count() << " ms showed the character whole with its words";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WhileASaveWaitsX11Test, ::testing::ValuesIn(test::everyDesktop()), test::desktopName);

/*
 * Exercises local pointer monitors on two implementations. On FakePointer, send hands an event to
 * every monitor registered for its type, in registration order, and stops at the first that
 * returns true. On QtPointer, monitors see real mouse presses before any widget does, and location
 * reads the global cursor in y-up coordinates. Each monitor lives as long as the handle the caller
 * keeps; resetting that handle unregisters it.
 */
#include "platform/Pointer/FakePointer.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Scheduling/ManualMainQueue.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace brindo;

namespace {

// Counts the presses that reach the outer widget; accepting each one keeps Qt from passing it
// further up.
class CountingWidget final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace

TEST(FakePointer, firstMonitorThatSwallowsStopsTheRest)
{
    FakePointer pointer(Point{10, 20});
    EXPECT_EQ(pointer.location(), (Point{10, 20}));
    std::vector<QString> seen;
    // Registered first and returning true, so for a release it swallows the event before the later
    // monitor is asked.
    auto drags = pointer.addLocalMonitor({QEvent::MouseMove, QEvent::MouseButtonRelease}, [&](QEvent&) {
        seen.push_back("drags");
        return true;
    });
    auto keys = pointer.addLocalMonitor({QEvent::KeyPress, QEvent::MouseButtonRelease}, [&](QEvent&) {
        seen.push_back("keys");
        return false;
    });
    QEvent release(QEvent::MouseButtonRelease);
    // The release matches both monitors, but only "drags" runs and send reports it swallowed; the
    // key press matches only "keys", which returns false.
    EXPECT_TRUE(pointer.send(release));
    QEvent key(QEvent::KeyPress);
    EXPECT_FALSE(pointer.send(key));
    EXPECT_EQ(seen, (std::vector<QString>{"drags", "keys"}));

    // Dropping the handle unregisters the monitor, so the release now reaches only "keys" and is
    // no longer swallowed.
    drags.reset();
    EXPECT_EQ(pointer.monitorCount(), 1);
    EXPECT_FALSE(pointer.send(release));
    EXPECT_EQ(seen.back(), "keys");
}

TEST(QtPointer, locationIsTheCursorFlippedToYUp)
{
    ManualMainQueue queue;
    QtScreens screens(queue);
    QtPointer pointer(screens);
    // Qt positions run y-down from the top; with a 1080-high primary the expected point is (120,
    // 880).
    QCursor::setPos(120, 200);
    const double height = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(pointer.location(), (Point{120, height - 200}));
}

TEST(QtPointer, monitorSeesEachEventOnceAndCanSwallowIt)
{
    ManualMainQueue queue;
    QtScreens screens(queue);
    QtPointer pointer(screens);
    CountingWidget outer;
    outer.resize(200, 200);
    auto* inner = new QWidget(&outer);
    inner->setGeometry(50, 50, 100, 100);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));

    int monitored = 0;
    bool swallow = false;
    // The lambda reads swallow at call time, so flipping the flag later changes what the same
    // monitor returns.
    auto monitor = pointer.addLocalMonitor({QEvent::MouseButtonPress}, [&](QEvent&) {
        ++monitored;
        return swallow;
    });
    // The press lands on the inner widget, which ignores it, so Qt passes a
    // copy on to the outer one: still one event for the monitor.
    QTest::mousePress(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(monitored, 1);
    EXPECT_EQ(outer.presses, 1);

    // The monitor still counts the press, but it is swallowed, so the outer widget's count stays
    // at 1.
    swallow = true;
    QTest::mousePress(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(monitored, 2);
    EXPECT_EQ(outer.presses, 1) << "swallowed before any widget saw it";

    // Once unregistered the monitor stops counting, and presses reach the widget again.
    monitor.reset();
    QTest::mousePress(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(outer.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(monitored, 2);
    EXPECT_EQ(outer.presses, 2);
}

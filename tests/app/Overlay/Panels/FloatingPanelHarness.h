#pragma once

#include "app/Drawing/ViewContext.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/FakeTextMeasurer.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace brindo::test {

// What every floating-panel test stands on: virtual time, one animation
// driver over it, a notched laptop screen, a window system that composites,
// and motion allowed unless a test says otherwise.
class FloatingPanelTest : public ::testing::Test {
protected:
    FloatingPanelTest() { ReduceMotion::setOverride(false); }
    ~FloatingPanelTest() override { ReduceMotion::setOverride(std::nullopt); }

    static void enter(QWidget& view)
    {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&view, &event);
    }

    static void leave(QWidget& view)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&view, &event);
    }

    static void click(QWidget* view)
    {
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view, Qt::LeftButton, {}, QRectF(view->rect()).center().toPoint());
    }

    // The cut that went out with a new frame belongs to that frame's picture:
    // it holds every pixel the picture shows and nothing past its edges.
    static void expectCutFitsPicture(const FakeWindowSystem::Presented& presented)
    {
        const QImage& picture = presented.picture;
        ASSERT_EQ(picture.size(), presented.geometry.size()) << "drawn for the new size";
        const QRegion inPicture = presented.shape.intersected(QRect(QPoint(), picture.size()));
        // (A cut with nothing inside shows nothing: a picture without a shape.)
        EXPECT_TRUE(inPicture == presented.shape || inPicture.isEmpty()) << "cut within the picture";
        int outside = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Solid pixels: the soft edge of a curve may fall either way.
                if (qAlpha(picture.pixel(x, y)) == 255 && !presented.shape.contains(QPoint(x, y))) {
                    ++outside;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "pixels of the picture cut away, at " << picture.width() << "x" << picture.height();
    }

    // Nothing left to run: no animation frame, no pending step at all.
    bool atRest() const
    {
        return !driver.isTicking() && queue.pendingTimedCount() == 0 && queue.pendingTurnCount() == 0;
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{FakeScreens::notchedScreen()}};
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    FakeTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
};

} // namespace brindo::test

#pragma once

#include "app/Drawing/ViewContext.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QImage>
#include <QPainter>

#include <optional>

namespace brindo::test {

// Virtual time, its animation driver, real text measuring and one screen for
// the tour's views. Reduce motion is pinned off unless a test turns it on.
struct TourHarness {
    TourHarness() { ReduceMotion::setOverride(false); }
    ~TourHarness() { ReduceMotion::setOverride(std::nullopt); }

    ViewContext context() { return ViewContext{queue, queue, measurer}; }

    // Moves virtual time in display-frame steps, so animations are drawn
    // where a real display would show them.
    void play(double seconds)
    {
        const double step = AnimationDriver::kFrameInterval;
        for (double t = 0; t + 1e-9 < seconds; t += step) {
            queue.advance(std::min(step, seconds - t));
        }
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    FakeScreens screens{{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32)}};
};

// The image on a light grey backdrop, so shadows and edges show.
inline QImage onBackdrop(const QImage& shot, const QColor& backdrop = QColor(0xd0, 0xd2, 0xd6))
{
    QImage canvas(shot.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(shot.devicePixelRatio());
    canvas.fill(backdrop);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(), shot);
    return canvas;
}

} // namespace brindo::test

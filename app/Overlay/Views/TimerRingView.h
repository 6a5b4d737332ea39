#pragma once

#include "app/Overlay/Model/TimerRingState.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"

#include <QWidget>

#include <optional>

namespace brindo {

// The thin ring around the face: a faint full circle (the track) and over it
// the arc of the time left, from the top, clockwise, draining to nothing as the
// timer runs. Colours come from the palette at paint.
//
// The drain costs nothing per frame: the arc is painted from the clock's time
// at paint, and the next repaint is scheduled for when the arc's end has moved
// about half a device pixel. Under reduce motion, read at each state applied
// and each scheduled repaint, the arc stands still at the fraction of the last
// state applied.
class TimerRingView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kTrackOpacity = 0.18;
    static constexpr double kArcOpacity = 0.7;
    // How far the arc's end moves between two repaints.
    static constexpr double kRepaintStepDevicePixels = 0.5;
    // Never more often than a display refreshes.
    static constexpr double kMinimumRepaintInterval = 1.0 / 60.0;

    TimerRingView(Clock& clock, MainQueue& queue, double lineWidth, QWidget* parent = nullptr);
    ~TimerRingView() override;

    // Shows a timer. An equal state changes nothing while the arc drains;
    // under reduce motion it sets the still arc to the time left now.
    void setState(const TimerRingState& state);
    const std::optional<TimerRingState>& state() const { return state_; }
    double lineWidth() const { return lineWidth_; }

    // The share of the circle the arc covers if painted now.
    double displayedFraction() const;
    // Whether a repaint of the drain is scheduled.
    bool isDraining() const;
    // Seconds for the arc's end to move one repaint step on a circle of
    // `radius` logical pixels when the whole circle drains in `totalSeconds`;
    // never below kMinimumRepaintInterval.
    static double repaintInterval(double totalSeconds, double radius, double devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF circleRect() const;
    void scheduleRepaint();
    void cancelRepaint();
    void repaintTick();

    Clock& clock_;
    MainQueue& queue_;
    double lineWidth_;
    std::optional<TimerRingState> state_;
    // Set while the arc stands still (reduce motion): the fraction it shows.
    std::optional<double> stillFraction_;
    WorkItemHandle pendingRepaint_;
};

} // namespace brindo

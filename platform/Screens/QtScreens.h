#pragma once

#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"

#include <QRect>

class QScreen;

namespace brindo {

// The real displays from QGuiApplication. No display here has a notch: the
// safe-area inset is 0 and the auxiliary areas are absent.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    // What Qt reports of one display, in its y-down desktop coordinates.
    struct Geometry {
        QString name;
        QRect geometry;
        QRect availableGeometry;
        double devicePixelRatio = 1;
        bool operator==(const Geometry&) const = default;
    };

    explicit QtScreens(MainQueue& queue, QObject* parent = nullptr);

    std::vector<Screen> screens() const override;
    QRectF qtPrimaryGeometry() const override;

    // The displays in y-up space, given Qt's geometries with the primary first.
    static std::vector<Screen> describe(const std::vector<Geometry>& displays);

private:
    void watch(QScreen* screen);
    void scheduleChange();

    MainQueue& queue_;
    bool changePending_ = false;
};

} // namespace brindo

#pragma once

#include "platform/Screens/Screens.h"

namespace brindo {

// Screens for tests: whatever displays the test sets, reported at once.
class FakeScreens final : public Screens {
    Q_OBJECT
public:
    // A 14-inch laptop display with a notch: 1512 × 982 points, a 32-point
    // notch 200 points wide in the middle of the top edge.
    static Screen notchedScreen();
    // A display without a notch whose top bar is `topBarHeight` high.
    static Screen plainScreen(const Rect& frame, double topBarHeight = 32, const QString& name = QStringLiteral("plain"));

    explicit FakeScreens(std::vector<Screen> screens = {}, QObject* parent = nullptr);

    std::vector<Screen> screens() const override { return screens_; }
    // Qt's desktop puts the primary's top edge at 0.
    QRectF qtPrimaryGeometry() const override;

    // Replaces the displays and reports the change.
    void setScreens(std::vector<Screen> screens);

private:
    std::vector<Screen> screens_;
};

} // namespace brindo

/*
 * Builds test displays directly in y-up space and serves them back unchanged. setScreens reports a
 * change at once, without batching it until the next turn.
 */
#include "platform/Screens/FakeScreens.h"

namespace brindo {

namespace {
constexpr double kNotchedWidth = 1512;
constexpr double kNotchedHeight = 982;
constexpr double kNotchWidth = 200;
constexpr double kNotchHeight = 32;
} // namespace

Screen FakeScreens::notchedScreen()
{
    Screen screen;
    screen.name = QStringLiteral("notched");
    screen.frame = Rect(0, 0, kNotchedWidth, kNotchedHeight);
    screen.visibleFrame = Rect(0, 0, kNotchedWidth, kNotchedHeight - kNotchHeight);
    screen.safeAreaTopInset = kNotchHeight;
    // Centres the notch: side = (1512 − 200) / 2 = 656. The left strip spans x 0 to 656 and the
    // right strip starts at 856, both at y 950.
    const double side = (kNotchedWidth - kNotchWidth) / 2;
    const double top = kNotchedHeight - kNotchHeight;
    screen.auxiliaryTopLeftArea = Rect(0, top, side, kNotchHeight);
    screen.auxiliaryTopRightArea = Rect(side + kNotchWidth, top, side, kNotchHeight);
    screen.backingScaleFactor = 2;
    return screen;
}

Screen FakeScreens::plainScreen(const Rect& frame, double topBarHeight, const QString& name)
{
    Screen screen;
    screen.name = name;
    screen.frame = frame;
    // In y-up space the top bar comes off the top, so the frame's bottom edge and minY stay put.
    screen.visibleFrame = Rect(frame.minX(), frame.minY(), frame.w(), frame.h() - topBarHeight);
    return screen;
}

FakeScreens::FakeScreens(std::vector<Screen> screens, QObject* parent)
    : Screens(parent)
    , screens_(std::move(screens))
{
}

QRectF FakeScreens::qtPrimaryGeometry() const
{
    if (screens_.empty()) {
        return {};
    }
    const Rect& primary = screens_.front().frame;
    // The primary's top is 0 in Qt's space; its x is kept.
    return QRectF(primary.minX(), 0, primary.w(), primary.h());
}

void FakeScreens::setScreens(std::vector<Screen> screens)
{
    screens_ = std::move(screens);
    emit parametersChanged();
}

} // namespace brindo

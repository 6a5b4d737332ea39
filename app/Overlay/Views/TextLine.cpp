#include "app/Overlay/Views/TextLine.h"

#include "platform/Text/FractionalPixels.h"
#include "platform/Text/TextMeasurer.h"

#include <QFontMetricsF>

namespace brindo::TextLine {

namespace {
// Wide enough that nothing wraps; finite, so a measurer may divide by it.
constexpr double kUnwrappedWidth = 1e6;
} // namespace

double height(const TextMeasurer& measurer, const QFont& font)
{
    return measurer.wrappedHeight(QString(), font, kUnwrappedWidth);
}

double centredBaseline(const QFont& font, const QRectF& box)
{
    const FractionalPixels::Scaled set = FractionalPixels::scaled(font);
    const QFontMetricsF metrics(set.font);
    return box.center().y() + (metrics.ascent() - metrics.descent()) * set.scale / 2;
}

} // namespace brindo::TextLine

#include "platform/Text/FractionalPixels.h"

#include "platform/Text/QtTextMeasurer.h"
#include "platform/Text/TaskFont.h"
#include "platform/Text/WrappedText.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using namespace brindo;

namespace {

const QString kText = QStringLiteral("start when you log in");

QFont at(double pixels)
{
    return FractionalPixels::sized(TaskFont::font(), pixels);
}

// How far right the drawn text reaches.
int paintedRight(const QFont& font)
{
    QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    drawSingleLineText(painter, kText, font, QPointF(0, 0));
    painter.end();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                right = std::max(right, x);
            }
        }
    }
    return right;
}

} // namespace

TEST(FractionalPixels, aSizeKeepsItsFractionWhileWholeSizesStayPixelSizes)
{
    EXPECT_DOUBLE_EQ(FractionalPixels::pixelSize(at(13.5)), 13.5);
    EXPECT_DOUBLE_EQ(FractionalPixels::pixelSize(at(12.5)), 12.5);
    EXPECT_EQ(at(14).pixelSize(), 14);
    const FractionalPixels::Scaled whole = FractionalPixels::scaled(at(14));
    EXPECT_EQ(whole.font, at(14));
    EXPECT_EQ(whole.scale, 1);
    const FractionalPixels::Scaled half = FractionalPixels::scaled(at(13.5));
    EXPECT_EQ(half.font.pixelSize(), 54);
    EXPECT_DOUBLE_EQ(half.scale, 0.25);
}

// Qt alone would set 13.5 px at 14: the measurer and the drawing set it between 13 and 14.
TEST(FractionalPixels, textIsMeasuredAndDrawnBetweenTheWholeSizesAround)
{
    const QtTextMeasurer measurer;
    const double narrow = measurer.width(kText, at(13));
    const double half = measurer.width(kText, at(13.5));
    const double wide = measurer.width(kText, at(14));
    EXPECT_GT(half, narrow + 1);
    EXPECT_LT(half, wide - 1);
    EXPECT_NEAR(half, wide * 13.5 / 14, wide * 0.03);

    // Line heights follow the size too (a hinted whole size may round its own up).
    EXPECT_LT(measurer.wrappedHeight(kText, at(13.5), 1000), measurer.wrappedHeight(kText, at(14), 1000));
    // Wrapped at the same width as measured: two lines where one does not fit.
    const double oneLine = measurer.wrappedHeight(kText, at(13.5), 1000);
    EXPECT_NEAR(measurer.wrappedHeight(kText, at(13.5), half * 0.7), 2 * oneLine, 0.01);

    // Drawn as wide as measured, less the last letter's side bearing.
    EXPECT_NEAR(paintedRight(at(13.5)), half, 2.5);
    EXPECT_LT(paintedRight(at(13.5)), paintedRight(at(14)));
    EXPECT_GT(paintedRight(at(13.5)), paintedRight(at(13)));
}

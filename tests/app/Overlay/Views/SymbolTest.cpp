/*
 * Renders each symbol with drawSymbol into its own 40 × 40 transparent image, stroked black at
 * width 2 inside the 20 × 20 box at (10, 10), and judges the result by pixel alpha alone. The
 * first test also lays the twelve images side by side on a white sheet saved as a snapshot, and
 * the second samples single pixels of the filled check disc and the open ring.
 */
#include "app/Overlay/Views/Symbol.h"
#include "support/Snapshot.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <iterator>

using namespace brindo;

namespace {

// Any coverage at all counts, so faint antialiased edges count as ink just as solid strokes do.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(Symbol, everySymbolDrawsInsideItsBox)
{
    const Symbol all[] = {Symbol::checkmark, Symbol::xmark, Symbol::plus, Symbol::chevronUp, Symbol::chevronDown,
        Symbol::chevronLeft, Symbol::chevronRight, Symbol::arrowUp, Symbol::arrowDown, Symbol::arrowUturnLeft,
        Symbol::gear, Symbol::exclamationmark};
    // One 40-pixel cell per symbol, so the twelve symbols give a 480 × 40 sheet.
    constexpr int count = static_cast<int>(std::size(all));
    QImage sheet(40 * count, 40, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    for (int i = 0; i < count; ++i) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawSymbol(painter, all[i], QRectF(10, 10, 20, 20), Qt::black, 2);
        painter.end();
        // More than 20 inked pixels proves the symbol drew something; the index streamed after <<
        // names the symbol that failed.
        EXPECT_GT(inkedPixels(image), 20) << i;
        // Nothing spills further than the stroke's half width plus antialiasing.
        EXPECT_EQ(inkedPixels(image.copy(0, 0, 40, 8)), 0) << i;
        // Rows 0–7 and 32–39 lie 2 pixels clear of the box's top edge at 10 and bottom edge at 30.
        EXPECT_EQ(inkedPixels(image.copy(0, 32, 40, 8)), 0) << i;
        QPainter sheetPainter(&sheet);
        sheetPainter.drawImage(40 * i, 0, image);
    }
    test::saveSnapshot(sheet, "symbols");
}

TEST(Symbol, theDoneTickIsADiscWithTheCheckCutOutAndTheOpenTickARing)
{
    const auto drawn = [](Symbol symbol) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawSymbol(painter, symbol, QRectF(10, 10, 20, 20), Qt::black, 2);
        return image;
    };
    const QImage done = drawn(Symbol::checkmarkCircleFill);
    test::saveSnapshot(done, "symbol-checkmark-circle-fill");
    EXPECT_EQ(qAlpha(done.pixel(20, 14)), 255);  // the disc
    EXPECT_EQ(qAlpha(done.pixel(18, 23)), 0);    // the check's corner shows through
    EXPECT_EQ(qAlpha(done.pixel(5, 20)), 0);     // nothing outside the box

    const QImage open = drawn(Symbol::circle);
    EXPECT_EQ(qAlpha(open.pixel(20, 20)), 0);    // a hollow ring
    // Row 11 is one pixel inside the box's top edge at 10, within reach of the width-2 stroke, so
    // the ring must be more than half opaque there.
    EXPECT_GT(qAlpha(open.pixel(20, 11)), 128);
}

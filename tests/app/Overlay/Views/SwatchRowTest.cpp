/*
 * Checks SwatchRow, a row of colorway dots: which colorways it offers in and out of the notch,
 * which dot is ringed, where the dots sit, and how clicks reach the choose callback. Widget tests
 * install a callback that appends to a Picks list. They click buttons found by matching a
 * colorway's index in choices to swatchButtons. The row marks a new choice only when setFields is
 * called again, so the callback and the checked state are checked separately. The last test saves
 * a sheet of six selections.
 */
#include "app/Overlay/Views/SwatchRow.h"

#include "app/Drawing/PaletteEnvironment.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace brindo;

namespace {

// Every colorway the choose callback receives, in order.
struct Picks {
    std::vector<Colorway> chosen;
};

std::unique_ptr<SwatchRow> shownRow(SwatchRow::Fields fields, Picks& picks)
{
    auto row = std::make_unique<SwatchRow>();
    // The callback holds picks by reference, so picks must outlive the row.
    fields.choose = [&picks](Colorway c) { picks.chosen.push_back(c); };
    row->setFields(fields);
    row->resize(200, 18);
    row->show();
    return row;
}

QAbstractButton* buttonFor(const SwatchRow& row, Colorway colorway)
{
    // Buttons follow the order of choices for the row's notch setting; a colorway not offered,
    // such as light in the notch, gives nullptr.
    const std::vector<Colorway> offered = SwatchRow::choices(row.fields().inNotch);
    for (size_t i = 0; i < offered.size(); ++i) {
        if (offered[i] == colorway) {
            return row.swatchButtons().at(i);
        }
    }
    return nullptr;
}

} // namespace

TEST(SwatchRowChoices, theNotchLeavesOutLightAndItsBlackDotStandsForIt)
{
    // Away from the notch every colorway is offered; in the notch light is left out, leaving five.
    EXPECT_EQ(SwatchRow::choices(false), std::vector<Colorway>(kAllColorways.begin(), kAllColorways.end()));
    EXPECT_EQ(SwatchRow::choices(true), (std::vector<Colorway>{Colorway::black, Colorway::lavender, Colorway::mint,
                                            Colorway::babyBlue, Colorway::babyPink}));
    struct Case {
        Colorway swatch, selected;
        bool inNotch, ringed;
    };
    // In the notch the black dot is ringed when either light or black is selected, since it stands
    // for both. Elsewhere a dot is ringed only for its own colorway.
    const Case cases[] = {
        {Colorway::light, Colorway::light, false, true},
        {Colorway::black, Colorway::light, false, false},
        {Colorway::black, Colorway::light, true, true},
        {Colorway::black, Colorway::black, true, true},
        {Colorway::light, Colorway::black, true, false},
        {Colorway::mint, Colorway::lavender, true, false},
        {Colorway::mint, Colorway::mint, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwatchRow::isSelected(c.swatch, {c.selected, c.inNotch}), c.ringed)
            << toString(c.swatch).toStdString() << " with " << toString(c.selected).toStdString() << " in notch "
            << c.inNotch;
    }
}

TEST(SwatchRowChoices, swatchesAre18PointsApartBy8AndCentred)
{
    // Five notch swatches in a 200 by 30 rect span 5 * 18 + 4 * 8 = 122 points, so the first
    // starts at 100 - 61 = 39, and (30 - 18) / 2 = 6 centres them vertically.
    const std::vector<QRectF> rects = SwatchRow::swatchRects({Colorway::black, true}, QRectF(0, 0, 200, 30));
    ASSERT_EQ(rects.size(), 5u);
    const double total = 5 * 18 + 4 * 8;
    EXPECT_EQ(rects.front(), QRectF(100 - total / 2, 6, 18, 18));
    for (size_t i = 1; i < rects.size(); ++i) {
        EXPECT_DOUBLE_EQ(rects[i].left() - rects[i - 1].right(), 8);
    }
    // Fitting size takes the width passed in and a height of 18.
    EXPECT_EQ(SwatchRow::fittingSize({}, 250), QSizeF(250, 18));
}

TEST(SwatchRow, awayWithLightChosenSixDotsAndTheLightOneRinged)
{
    Picks picks;
    auto row = shownRow({Colorway::light, false}, picks);
    ASSERT_EQ(row->swatchButtons().size(), 6u);
    for (const Colorway colorway : kAllColorways) {
        EXPECT_EQ(buttonFor(*row, colorway)->isChecked(), colorway == Colorway::light);
    }
    // Tooltips and accessible names use readable names, such as "baby blue".
    EXPECT_EQ(buttonFor(*row, Colorway::light)->toolTip(), "light");
    EXPECT_EQ(buttonFor(*row, Colorway::babyBlue)->toolTip(), "baby blue");
    EXPECT_EQ(buttonFor(*row, Colorway::mint)->accessibleName(), "mint colorway");
}

TEST(SwatchRow, inTheNotchWithLightChosenTheWhiteDotIsRingedAndClickingItAsksNothing)
{
    Picks picks;
    auto row = shownRow({Colorway::light, true}, picks);
    ASSERT_EQ(row->swatchButtons().size(), 5u);
    QAbstractButton* black = buttonFor(*row, Colorway::black);
    EXPECT_TRUE(black->isChecked());
    // Standing in for light, the black dot is labelled white.
    EXPECT_EQ(black->toolTip(), "white");
    // Clicking the dot that is already ringed does not call choose, and the dot stays checked.
    QTest::mouseClick(black, Qt::LeftButton, {}, black->rect().center());
    EXPECT_TRUE(picks.chosen.empty());
    EXPECT_TRUE(black->isChecked());
}

TEST(SwatchRow, clickingAnotherDotChoosesItOnceAndTheRingedOneNever)
{
    Picks picks;
    auto row = shownRow({Colorway::black, true}, picks);
    QAbstractButton* lavender = buttonFor(*row, Colorway::lavender);
    QTest::mouseClick(lavender, Qt::LeftButton, {}, lavender->rect().center());
    EXPECT_EQ(picks.chosen, std::vector<Colorway>{Colorway::lavender});
    // The row only shows the choice once the caller says so.
    EXPECT_FALSE(lavender->isChecked());
    // Passing the choice back with a fresh callback rings lavender; a further click on the ringed
    // dot adds nothing.
    row->setFields({Colorway::lavender, true, [&picks](Colorway c) { picks.chosen.push_back(c); }});
    EXPECT_TRUE(lavender->isChecked());
    QTest::mouseClick(lavender, Qt::LeftButton, {}, lavender->rect().center());
    EXPECT_EQ(picks.chosen.size(), 1u);
}

TEST(SwatchRow, onlyTheCircleTakesClicks)
{
    Picks picks;
    auto row = shownRow({Colorway::black, false}, picks);
    QAbstractButton* mint = buttonFor(*row, Colorway::mint);
    // (1, 1) is the corner of the 18-point square, outside the circle, so it is ignored; (9, 1) is
    // on the top centre, inside it.
    QTest::mouseClick(mint, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(picks.chosen.empty());
    QTest::mouseClick(mint, Qt::LeftButton, {}, QPoint(9, 1));
    EXPECT_EQ(picks.chosen, std::vector<Colorway>{Colorway::mint});
}

TEST(SwatchRow, theRingSurroundsOnlyTheChosenDot)
{
    Picks picks;
    QWidget host;
    host.resize(200, 18);
    const Palette light = palette(Colorway::light, false);
    PaletteEnvironment::setPalette(&host, light);
    auto* row = new SwatchRow(&host);
    row->setFields({Colorway::mint, false});
    row->resize(200, 18);
    // The image is filled with the palette fill before the children are rendered, so undrawn
    // pixels keep that exact colour.
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(light.fill);
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const std::vector<QRectF> rects = SwatchRow::swatchRects(row->fields(), QRectF(row->rect()));
    // Half a ring width inside the 18-point square's left edge, at mid height.
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRect square = row->swatchButtons()[i]->geometry();
        const QColor ring = image.pixelColor(square.left(), square.center().y());
        const bool chosen = SwatchRow::choices(false)[i] == Colorway::mint;
        EXPECT_EQ(ring.rgb() != light.fill.rgb(), chosen) << i;
        // The dot itself is the scheme's swatch colour.
        const QColor dot = image.pixelColor(square.center());
        EXPECT_EQ(dot.rgb(), swatch(SwatchRow::choices(false)[i], false).rgb()) << i;
    }
}

TEST(SwatchRow, swatchSheetSnapshot)
{
    constexpr int kScale = 3;
    const std::vector<std::pair<Colorway, bool>> rows = {{Colorway::black, true}, {Colorway::light, true},
        {Colorway::lavender, true}, {Colorway::light, false}, {Colorway::mint, false}, {Colorway::babyPink, false}};
    // Six 30-point lines at three times the pixels; each row is placed 6 points down, centred in
    // its line.
    QImage sheet(200 * kScale, 30 * kScale * static_cast<int>(rows.size()), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    QPainter painter(&sheet);
    int line = 0;
    // Each entry pairs a selected colorway with whether the row is in the notch, and the host gets
    // the palette that pair gives.
    for (const auto& [selected, inNotch] : rows) {
        QWidget host;
        host.resize(200, 30);
        const Palette p = palette(selected, inNotch);
        PaletteEnvironment::setPalette(&host, p);
        auto* row = new SwatchRow(&host);
        row->setFields({selected, inNotch});
        row->setGeometry(0, 6, 200, 18);
        host.show();
        painter.fillRect(QRect(0, line * 30, 200, 30), p.fill);
        painter.drawImage(QPoint(0, line * 30), test::render(host, kScale));
        ++line;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("swatches"));
    SUCCEED();
}

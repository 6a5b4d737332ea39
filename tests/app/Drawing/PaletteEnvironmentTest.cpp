/*
 * Tests palette lookup through the widget tree. A widget reads the palette of its nearest ancestor
 * (itself included) that has one set, and Palette::black() when none has, or when it is given
 * nullptr. Clearing a palette uncovers the one above it. Lookup follows the current parents.
 * Widgets below are repainted only when a set palette differs from the one they already read.
 */
#include "app/Drawing/PaletteEnvironment.h"

#include "app/Overlay/Model/Colorway.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace brindo;

TEST(PaletteEnvironment, viewsReadBlackUntilAnAncestorSetsOne)
{
    QWidget root;
    // Children are owned by root through Qt parenting, so the raw new needs no delete.
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    EXPECT_EQ(PaletteEnvironment::palette(leaf), Palette::black());
    EXPECT_EQ(PaletteEnvironment::palette(nullptr), Palette::black());

    const Palette mint = palette(Colorway::mint, false);
    PaletteEnvironment::setPalette(&root, mint);
    EXPECT_EQ(PaletteEnvironment::palette(leaf), mint);
    // leaf reads mint from root but has none of its own.
    EXPECT_FALSE(PaletteEnvironment::hasOwnPalette(leaf));
}

TEST(PaletteEnvironment, theNearestPaletteAboveWins)
{
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    const Palette mint = palette(Colorway::mint, false);
    const Palette pink = palette(Colorway::babyPink, true);
    PaletteEnvironment::setPalette(&root, mint);
    PaletteEnvironment::setPalette(middle, pink);
    EXPECT_EQ(PaletteEnvironment::palette(leaf), pink);
    EXPECT_EQ(PaletteEnvironment::palette(&root), mint);

    // Once middle's palette is cleared, the walk continues up to root's mint.
    PaletteEnvironment::clearPalette(middle);
    EXPECT_EQ(PaletteEnvironment::palette(leaf), mint);
}

TEST(PaletteEnvironment, aReparentedViewReadsItsNewAncestors)
{
    QWidget first;
    QWidget second;
    PaletteEnvironment::setPalette(&second, palette(Colorway::lavender, false));
    auto* view = new QWidget(&first);
    // The palette set on second is read after the move, so lookup goes by the parent the view has
    // now.
    view->setParent(&second);
    EXPECT_EQ(PaletteEnvironment::palette(view), palette(Colorway::lavender, false));
}

namespace {
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
} // namespace

TEST(PaletteEnvironment, onlyARealChangeRepaintsTheViewsBelow)
{
    QWidget root;
    root.resize(40, 40);
    auto* leaf = new PaintCounter(&root);
    leaf->resize(20, 20);
    PaletteEnvironment::setPalette(&root, palette(Colorway::mint, false));
    root.show();
    // Lets the paints caused by show() run, so settled counts only the first paints.
    QCoreApplication::processEvents();
    const int settled = leaf->paints;
    ASSERT_GT(settled, 0);

    // Setting the same mint palette again, or setting one on middle, which is leaf's sibling and
    // not its ancestor, must not repaint leaf.
    PaletteEnvironment::setPalette(&root, palette(Colorway::mint, false));
    auto* middle = new QWidget(&root);
    PaletteEnvironment::setPalette(middle, palette(Colorway::mint, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(leaf->paints, settled);

    PaletteEnvironment::setPalette(&root, palette(Colorway::babyBlue, false));
    QCoreApplication::processEvents();
    EXPECT_GT(leaf->paints, settled);
}

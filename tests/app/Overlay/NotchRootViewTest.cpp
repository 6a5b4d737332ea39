/*
 * Checks how NotchRootView turns a NotchModel's shape fields into geometry: the background
 * rectangle with its top and bottom corner radii, and where the row and the list sit. Each case
 * fills only the shape fields through Shape::applyTo on a fresh model, then compares the static
 * functions' results against expected values. The PrintTo overloads let gtest show Background and
 * PanelRect values in readable form when a comparison fails.
 */
#include "app/Overlay/NotchRootView.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brindo {
// gtest finds these overloads by argument-dependent lookup, so they have to sit in namespace
// brindo beside the types; a failed EXPECT_EQ then prints the rectangle and both radii instead of
// raw bytes.
inline void PrintTo(const NotchRootView::Background& b, std::ostream* out)
{
    *out << "rect (" << b.rect.x << ", " << b.rect.y << ", " << b.rect.width << ", " << b.rect.height << ") top "
         << b.topRadius << " bottom " << b.bottomRadius;
}
inline void PrintTo(const PanelRect& r, std::ostream* out)
{
    *out << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
} // namespace brindo

using namespace brindo;

namespace {

// The model's shape-related fields; everything else stays at its default.
struct Shape {
    PanelRect compact{};
    std::optional<PanelRect> input{};
    PanelRect expanded{};
    bool isExpanded = false;
    bool isPill = false;
    bool flatBottom = false;
    bool opensUp = false;

    // Sets every shape field, the defaults included, so a case names only the fields it cares
    // about and the rest read as zero, empty or false.
    void applyTo(NotchModel& model) const
    {
        model.compactRect.set(compact);
        model.inputRect.set(input);
        model.expandedRect.set(expanded);
        model.isExpanded.set(isExpanded);
        model.isPill.set(isPill);
        model.flatBottom.set(flatBottom);
        model.opensUp.set(opensUp);
    }
};

const PanelRect kNotchRow(0, 0, 182, 25);   // half side 12.5
const PanelRect kPillRow(0, 0, 380, 40);    // half side 20
const PanelRect kInputBelow(0, 40, 380, 36);
const PanelRect kList(0, 0, 380, 300);

} // namespace

TEST(NotchRootView, backgroundCornersByForm)
{
    struct Case {
        const char* name;
        Shape shape;
        NotchRootView::Background background;
    };
    // A corner is never more than half the height of what it rounds: a 40-high pill row takes 16
    // at both ends, a 25-high one 12.5 and a 6-high sliver 3. With an add field the rectangle is
    // the union of row and field, so rows at 0 to 40 and 40 to 76 give (0, 0, 380, 76), and the
    // open side takes 10. With opensUp the top and bottom values trade places.
    const Case cases[] = {
        {"in the notch: square top, 10 below", {.compact = kNotchRow}, {kNotchRow, 0, 10}},
        {"a low pill: every corner cut to half its height", {.compact = kNotchRow, .isPill = true},
            {kNotchRow, 12.5, 12.5}},
        {"a pill", {.compact = kPillRow, .isPill = true}, {kPillRow, 16, 16}},
        {"flat bottom in the notch", {.compact = kNotchRow, .flatBottom = true}, {kNotchRow, 0, 0}},
        {"flat bottom of a pill keeps its attached corners", {.compact = kPillRow, .isPill = true, .flatBottom = true},
            {kPillRow, 16, 0}},
        {"add field open: row and field together, 10 on the open side",
            {.compact = kPillRow, .input = kInputBelow, .isPill = true, .flatBottom = true},
            {PanelRect(0, 0, 380, 76), 16, 10}},
        {"add field open in the notch", {.compact = kNotchRow, .input = PanelRect(0, 25, 182, 36)},
            {PanelRect(0, 0, 182, 61), 0, 10}},
        {"expanded: the list's rectangle alone, 18",
            {.compact = kNotchRow, .input = PanelRect(0, 25, 182, 36), .expanded = kList, .isExpanded = true},
            {kList, 0, 18}},
        {"expanded pill", {.compact = kPillRow, .expanded = kList, .isExpanded = true, .isPill = true},
            {kList, 16, 18}},
        {"a pill opening upwards", {.compact = kPillRow, .isPill = true, .opensUp = true}, {kPillRow, 16, 16}},
        {"a flat pill opening upwards: the top is open",
            {.compact = kPillRow, .isPill = true, .flatBottom = true, .opensUp = true}, {kPillRow, 0, 16}},
        {"add field above: open corners on top",
            {.compact = PanelRect(0, 36, 380, 40), .input = PanelRect(0, 0, 380, 36), .isPill = true,
                .flatBottom = true, .opensUp = true},
            {PanelRect(0, 0, 380, 76), 10, 16}},
        {"expanded upwards",
            {.compact = PanelRect(0, 260, 380, 40), .expanded = kList, .isExpanded = true, .isPill = true,
                .opensUp = true},
            {kList, 18, 16}},
        {"a sliver cuts every radius",
            {.compact = kNotchRow, .expanded = PanelRect(0, 0, 380, 6), .isExpanded = true, .isPill = true},
            {PanelRect(0, 0, 380, 6), 3, 3}},
    };
    // A fresh model for each case keeps one case's fields out of the next, and SCOPED_TRACE names
    // the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        c.shape.applyTo(model);
        EXPECT_EQ(NotchRootView::background(model), c.background);
    }
}

TEST(NotchRootView, listLiesBelowTheRowWhicheverWayItOpens)
{
    struct Case {
        const char* name;
        Shape shape;
        double rowY;
        PanelRect list;
    };
    // Expanded, the list is the expanded shape minus the 25-high row, 126 − 25 = 101 high starting
    // at y 25, whichever way it opens. Collapsed, rowY is the compact row's own y, 101, and the
    // list starts just below it at 101 + 25 = 126.
    const Case cases[] = {
        {"expanded downwards",
            {.compact = PanelRect(99, 0, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isExpanded = true}, 0,
            PanelRect(0, 25, 380, 101)},
        // The row moves to the top of the list's shape; the list still follows it.
        {"expanded upwards",
            {.compact = PanelRect(99, 101, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isExpanded = true,
                .isPill = true, .opensUp = true},
            0, PanelRect(0, 25, 380, 101)},
        {"collapsed upwards: the row stays put",
            {.compact = PanelRect(99, 101, 182, 25), .expanded = PanelRect(0, 0, 380, 126), .isPill = true,
                .opensUp = true},
            101, PanelRect(0, 126, 380, 101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        c.shape.applyTo(model);
        // Both values are checked in each case, since the list's top in every case here is rowY
        // plus the row's 25.
        EXPECT_EQ(NotchRootView::rowY(model), c.rowY);
        EXPECT_EQ(NotchRootView::listFrame(model), c.list);
    }
}

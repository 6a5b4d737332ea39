/*
 * Maps each of the eight snap spots to its stored name, its column and a file-local row, and
 * places a pill of a given size inside an area from that column and row. The name lookup inverts
 * toString by trying the spots of allGhostSpots in turn, so the two stay in step as long as every
 * spot has a name. The list of available spots keeps allGhostSpots' order. In pillFrame, y grows
 * upward: the top row sits near maxY and the bottom row near minY.
 */
#include "core/GhostSpot.h"

namespace brindo {

namespace {

// Rows stay private; only isBottomRow and pillFrame read them.
enum class Row { top, middle, bottom };

Row row(GhostSpot spot)
{
    switch (spot) {
    case GhostSpot::notch:
    case GhostSpot::topLeft:
    case GhostSpot::topRight:
        return Row::top;
    case GhostSpot::leftMiddle:
    case GhostSpot::rightMiddle:
        return Row::middle;
    case GhostSpot::bottomLeft:
    case GhostSpot::bottomMiddle:
    case GhostSpot::bottomRight:
        return Row::bottom;
    }
    // Reached only for a value outside the enumerators; it counts as the top row.
    return Row::top;
}

} // namespace

QString toString(GhostSpot spot)
{
    switch (spot) {
    case GhostSpot::notch:
        return QStringLiteral("notch");
    case GhostSpot::topLeft:
        return QStringLiteral("topLeft");
    case GhostSpot::topRight:
        return QStringLiteral("topRight");
    case GhostSpot::leftMiddle:
        return QStringLiteral("leftMiddle");
    case GhostSpot::rightMiddle:
        return QStringLiteral("rightMiddle");
    case GhostSpot::bottomLeft:
        return QStringLiteral("bottomLeft");
    case GhostSpot::bottomMiddle:
        return QStringLiteral("bottomMiddle");
    case GhostSpot::bottomRight:
        return QStringLiteral("bottomRight");
    }
    return QString();
}

std::optional<GhostSpot> ghostSpotFromString(const QString& text)
{
    // A text matching no name gives nothing, and the match is exact.
    for (GhostSpot spot : allGhostSpots) {
        if (toString(spot) == text) {
            return spot;
        }
    }
    return std::nullopt;
}

std::vector<GhostSpot> availableGhostSpots(bool notchTaken)
{
    std::vector<GhostSpot> spots;
    for (GhostSpot spot : allGhostSpots) {
        // Only the notch is ever dropped; with notchTaken false all eight come back.
        if (!(notchTaken && spot == GhostSpot::notch)) {
            spots.push_back(spot);
        }
    }
    return spots;
}

GhostSpotColumn column(GhostSpot spot)
{
    switch (spot) {
    case GhostSpot::topLeft:
    case GhostSpot::leftMiddle:
    case GhostSpot::bottomLeft:
        return GhostSpotColumn::left;
    case GhostSpot::topRight:
    case GhostSpot::rightMiddle:
    case GhostSpot::bottomRight:
        return GhostSpotColumn::right;
    case GhostSpot::notch:
    case GhostSpot::bottomMiddle:
        return GhostSpotColumn::middle;
    }
    return GhostSpotColumn::middle;
}

bool isBottomRow(GhostSpot spot)
{
    return row(spot) == Row::bottom;
}

// Example: area (0,0,1000,800), size 200×40, margin 16, topRight gives x = 1000−16−200 = 784 and y
// = 800−16−40 = 744.
Rect pillFrame(GhostSpot spot, Size size, const Rect& area, double margin)
{
    const double w = size.width;
    const double h = size.height;

    double x = 0;
    switch (column(spot)) {
    case GhostSpotColumn::left:
        x = area.minX() + margin;
        break;
    case GhostSpotColumn::right:
        x = area.maxX() - margin - w;
        break;
    case GhostSpotColumn::middle:
        // The middle column centres on midX and ignores the margin.
        x = area.midX() - w / 2;
        break;
    }

    double y = 0;
    switch (row(spot)) {
    case Row::top:
        y = area.maxY() - margin - h;
        break;
    case Row::middle:
        y = area.midY() - h / 2;
        break;
    case Row::bottom:
        y = area.minY() + margin;
        break;
    }
    return Rect(x, y, w, h);
}

} // namespace brindo

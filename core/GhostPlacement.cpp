#include "core/GhostPlacement.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <string>

namespace brindo {

namespace {

const QString freePrefix = QStringLiteral("free:");

// Free placements left of a third of the area align left, right of two
// thirds align right; the boundaries themselves are middle.
constexpr double leftColumnEnd = 1.0 / 3.0;
constexpr double rightColumnStart = 2.0 / 3.0;

// A free placement below the middle of the area opens upwards.
constexpr double opensUpBelow = 0.5;

// Reads one piece of a saved free text as a decimal number, independent of
// the locale; the whole piece must be the number, without surrounding spaces.
std::optional<double> readNumber(const QString& piece)
{
    std::string text = piece.toStdString();
    // from_chars takes no leading plus sign; a stored number may have one.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.erase(0, 1);
    }
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool isFraction(double value)
{
    return value >= 0 && value <= 1; // false for NaN
}

} // namespace

GhostPlacement GhostPlacement::spot(GhostSpot spot)
{
    GhostPlacement placement;
    placement.m_value = spot;
    return placement;
}

GhostPlacement GhostPlacement::free(double x, double y)
{
    GhostPlacement placement;
    placement.m_value = Free{x, y};
    return placement;
}

std::optional<GhostSpot> GhostPlacement::asSpot() const
{
    if (const auto* s = std::get_if<GhostSpot>(&m_value)) {
        return *s;
    }
    return std::nullopt;
}

std::optional<GhostPlacement::Free> GhostPlacement::asFree() const
{
    if (const auto* f = std::get_if<Free>(&m_value)) {
        return *f;
    }
    return std::nullopt;
}

bool GhostPlacement::isNotch() const
{
    return asSpot() == GhostSpot::notch;
}

GhostSpotColumn GhostPlacement::column() const
{
    if (const auto s = asSpot()) {
        return brindo::column(*s);
    }
    const Free f = *asFree();
    if (f.x < leftColumnEnd) {
        return GhostSpotColumn::left;
    }
    if (f.x > rightColumnStart) {
        return GhostSpotColumn::right;
    }
    return GhostSpotColumn::middle;
}

bool GhostPlacement::opensUp() const
{
    if (const auto s = asSpot()) {
        return isBottomRow(*s);
    }
    return asFree()->y < opensUpBelow;
}

Rect GhostPlacement::pillFrame(Size size, const Rect& area, double margin) const
{
    if (const auto s = asSpot()) {
        return brindo::pillFrame(*s, size, area, margin);
    }
    const Free f = *asFree();
    const double w = size.width;
    const double h = size.height;
    const double wantedX = area.minX() + area.w() * f.x - w / 2;
    const double wantedY = area.minY() + area.h() * f.y - h / 2;
    // The lower bound wins when the inset area is smaller than the pill.
    const double x = std::max(area.minX() + margin, std::min(area.maxX() - margin - w, wantedX));
    const double y = std::max(area.minY() + margin, std::min(area.maxY() - margin - h, wantedY));
    return Rect(x, y, w, h);
}

std::optional<GhostSpot> GhostPlacement::snapTarget(Point center, const std::vector<SpotFrame>& spots)
{
    std::optional<GhostSpot> best;
    double bestDistance = 0;
    for (const auto& [spot, frame] : spots) {
        const double d = distance(center, frame.center());
        // Strictly nearer only, so the first of equally near spots stays.
        if (d <= snapDistance && (!best || d < bestDistance)) {
            best = spot;
            bestDistance = d;
        }
    }
    return best;
}

GhostPlacement GhostPlacement::drop(Point center, const std::vector<SpotFrame>& spots, const Rect& area)
{
    if (const auto target = snapTarget(center, spots)) {
        return GhostPlacement::spot(*target);
    }
    const double x = area.w() > 0 ? (center.x - area.minX()) / area.w() : 0.5;
    const double y = area.h() > 0 ? (center.y - area.minY()) / area.h() : 0.5;
    return GhostPlacement::free(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

QString GhostPlacement::saved() const
{
    if (const auto s = asSpot()) {
        return toString(*s);
    }
    const Free f = *asFree();
    // QString::number always formats in the C locale.
    return freePrefix + QString::number(f.x, 'f', 4) + QLatin1Char(',') + QString::number(f.y, 'f', 4);
}

std::optional<GhostPlacement> GhostPlacement::fromSaved(const QString& saved)
{
    if (const auto s = ghostSpotFromString(saved)) {
        return GhostPlacement::spot(*s);
    }
    if (!saved.startsWith(freePrefix)) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    const QStringList pieces = saved.mid(freePrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (const auto n = readNumber(piece)) {
            numbers.push_back(*n);
        }
    }
    if (numbers.size() != 2 || !isFraction(numbers[0]) || !isFraction(numbers[1])) {
        return std::nullopt;
    }
    return GhostPlacement::free(numbers[0], numbers[1]);
}

} // namespace brindo

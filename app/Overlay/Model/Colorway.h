#pragma once

#include "app/Drawing/Palette.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace brindo {

// The six colour schemes the user picks from, in the swatch row's order.
enum class Colorway { black, light, lavender, mint, babyBlue, babyPink };

inline constexpr std::array<Colorway, 6> kAllColorways = {
    Colorway::black, Colorway::light, Colorway::lavender, Colorway::mint, Colorway::babyBlue, Colorway::babyPink,
};

// The raw name, as saved in the setting "ghost.colorway".
QString toString(Colorway colorway);
// The scheme of a raw name, compared case-sensitively; none for anything else.
std::optional<Colorway> colorwayFromString(const QString& raw);

// In the notch the background stays black and only the ink changes; away from
// it every scheme but black is a light tinted palette.
Palette palette(Colorway colorway, bool inNotch);
// The colour of the scheme's swatch.
QColor swatch(Colorway colorway, bool inNotch);
// The display name: the swatch's help text and what the tour is told.
QString name(Colorway colorway, bool inNotch);

} // namespace brindo

/*
 * Maps each colour scheme to its saved name, display name and colours through one table indexed by
 * the enumeration. Every lookup except colorwayFromString goes through scheme(), which relies on
 * the static_assert below to keep table rows in enumeration order. palette() picks the notch ink
 * or the away tint; swatch() and name() treat black in the notch as white.
 */
#include "app/Overlay/Model/Colorway.h"

namespace brindo {

namespace {

struct Scheme {
    Colorway colorway;
    const char* raw;
    const char* displayName;
    // None: the notch keeps white ink.
    std::optional<quint32> notchInk;
    struct Tint {
        quint32 fill;
        quint32 ink;
        quint32 done;
    };
    // None: the scheme stays black away from the notch too.
    std::optional<Tint> away;
};

constexpr std::array<Scheme, 6> kSchemes = {{
    {Colorway::black, "black", "black", std::nullopt, std::nullopt},
    {Colorway::light, "light", "light", std::nullopt, Scheme::Tint{0xF5F5F7, 0x1C1C1E, 0x86D9A2}},
    {Colorway::lavender, "lavender", "lavender", 0xC9B8FF, Scheme::Tint{0xDCD3F7, 0x2E2350, 0xA98BF0}},
    {Colorway::mint, "mint", "mint", 0x9EE6C1, Scheme::Tint{0xCDEFDD, 0x14382A, 0x4FCB8C}},
    {Colorway::babyBlue, "babyBlue", "baby blue", 0xA9D4FF, Scheme::Tint{0xCFE6FA, 0x12324F, 0x5FAEF2}},
    {Colorway::babyPink, "babyPink", "baby pink", 0xFFB8D2, Scheme::Tint{0xF9D6E3, 0x4A1D2F, 0xF284AE}},
}};

// The table is indexed by the enumeration.
static_assert([] {
    // Checked at compile time: row i must hold enumerator i and match kAllColorways[i], so
    // scheme() can index without searching.
    for (size_t i = 0; i < kSchemes.size(); ++i) {
        if (static_cast<size_t>(kSchemes[i].colorway) != i || kSchemes[i].colorway != kAllColorways[i]) {
            return false;
        }
    }
    return true;
}());

const Scheme& scheme(Colorway colorway)
{
    return kSchemes[static_cast<size_t>(colorway)];
}

} // namespace

QString toString(Colorway colorway)
{
    return QString::fromLatin1(scheme(colorway).raw);
}

std::optional<Colorway> colorwayFromString(const QString& raw)
{
    // A linear search of the six rows; an unknown name, or one with different case, gives none.
    for (const Scheme& each : kSchemes) {
        if (raw == QLatin1String(each.raw)) {
            return each.colorway;
        }
    }
    return std::nullopt;
}

Palette palette(Colorway colorway, bool inNotch)
{
    const Scheme& s = scheme(colorway);
    if (inNotch) {
        // Black and light have no notch ink, so both get the default black palette there.
        return s.notchInk ? Palette::black(*s.notchInk) : Palette::black();
    }
    return s.away ? Palette::tinted(s.away->fill, s.away->ink, s.away->done) : Palette::black();
}

QColor swatch(Colorway colorway, bool inNotch)
{
    // Other schemes take their swatch from the away palette even in the notch.
    if (inNotch && colorway == Colorway::black) {
        return colorFromHex(0xFFFFFF);
    }
    return palette(colorway, false).fill;
}

QString name(Colorway colorway, bool inNotch)
{
    if (inNotch && colorway == Colorway::black) {
        return QStringLiteral("white");
    }
    return QString::fromLatin1(scheme(colorway).displayName);
}

} // namespace brindo

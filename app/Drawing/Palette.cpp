/*
 * Builds colour palettes from packed 0xRRGGBB values. black gives a set of opaque colours with a
 * chosen ink, and its default-ink palette is built once and shared by reference. tinted takes a
 * fill, an ink and a done colour, and derives every other role from the ink at reduced alpha.
 */
#include "app/Drawing/Palette.h"

namespace brindo {

namespace {
constexpr quint32 kWhite = 0xFFFFFF;
constexpr quint32 kBlackMuted = 0x8E8E93;
constexpr quint32 kBlackRow = 0x1C1C1E;
constexpr quint32 kBlackRaised = 0x3A3A3C;
constexpr quint32 kBlackLine = 0x2C2C2E;
constexpr quint32 kBlackDash = 0x636366;
constexpr quint32 kBlackDone = 0x30D158;
} // namespace

QColor colorFromHex(quint32 rgb)
{
    // Splits the value into its three low bytes; anything above the low 24 bits is ignored, and
    // the colour comes out opaque.
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
        static_cast<int>(rgb & 0xFF));
}

QColor withOpacity(QColor color, double factor)
{
    // Multiplies the existing alpha rather than setting it: a colour at alpha 0.5 with factor 0.5
    // ends at 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

const Palette& Palette::black()
{
    // A function-local static, built on the first call and then shared by every caller.
    static const Palette shared = black(kWhite);
    return shared;
}

Palette Palette::black(quint32 ink)
{
    return Palette{
        .fill = colorFromHex(0x000000),
        .ink = colorFromHex(ink),
        .muted = colorFromHex(kBlackMuted),
        .row = colorFromHex(kBlackRow),
        .raised = colorFromHex(kBlackRaised),
        .line = colorFromHex(kBlackLine),
        .dash = colorFromHex(kBlackDash),
        .done = colorFromHex(kBlackDone),
    };
}

Palette Palette::tinted(quint32 fill, quint32 ink, quint32 done)
{
    const QColor inkColor = colorFromHex(ink);
    return Palette{
        .fill = colorFromHex(fill),
        .ink = inkColor,
        .muted = withOpacity(inkColor, kMutedOpacity),
        .row = withOpacity(inkColor, kRowOpacity),
        .raised = withOpacity(inkColor, kRaisedOpacity),
        .line = withOpacity(inkColor, kLineOpacity),
        .dash = withOpacity(inkColor, kDashOpacity),
        .done = colorFromHex(done),
    };
}

} // namespace brindo

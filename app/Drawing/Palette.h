#pragma once

#include <QColor>
#include <QMetaType>
#include <QtGlobal>

namespace brindo {

// The sRGB colour of a 0xRRGGBB number, opaque.
QColor colorFromHex(quint32 rgb);
// The colour with its opacity multiplied by `factor`.
QColor withOpacity(QColor color, double factor);

// The eight colours every overlay panel draws with.
struct Palette {
    QColor fill;    // background of the panel shapes
    QColor ink;     // text, face, icons
    QColor muted;   // secondary foreground
    QColor row;     // faint row background
    QColor raised;  // stronger row background
    QColor line;    // thin lines
    QColor dash;    // dashed outlines
    QColor done;    // finished things

    bool operator==(const Palette&) const = default;

    // White ink on black: the default of every view and panel. Built once.
    static const Palette& black();
    // A black background with the given ink and the dark greys around it.
    static Palette black(quint32 ink);
    // A light background: fill, ink and done as given, the rest the ink at
    // fixed opacities.
    static Palette tinted(quint32 fill, quint32 ink, quint32 done);

    static constexpr double kMutedOpacity = 0.6;
    static constexpr double kRowOpacity = 0.07;
    static constexpr double kRaisedOpacity = 0.16;
    static constexpr double kLineOpacity = 0.12;
    static constexpr double kDashOpacity = 0.35;
};

} // namespace brindo

Q_DECLARE_METATYPE(brindo::Palette)

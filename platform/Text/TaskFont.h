#pragma once

#include <QFont>
#include <QStringList>

namespace brindo {

// The 12 px font of the character's row, the list, the add panel, the message
// pill, the undo toast and the speech bubble: a rounded family when one is
// installed, the desktop's default sans family otherwise, at regular weight.
class TaskFont {
public:
    static constexpr int kPixelSize = 12;

    // The shared font, made once on first use (needs a QGuiApplication).
    static const QFont& font();

    // Rounded families we look for, best first.
    static QStringList roundedFamilies();
    // The font for a given list of installed families (QFontDatabase's
    // spelling, "Family [Foundry]" included); tests pass their own list.
    static QFont build(const QStringList& installedFamilies);
};

} // namespace brindo

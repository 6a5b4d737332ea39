#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace brindo {

class TourCardModel;

// Where the tour reads the two shortcuts' display texts: the shortcut service
// answers with the text of the current shortcut, or none once the user
// removed it. Until one is installed, the defaults are answered.
struct TourShortcutTexts {
    // Said instead of a removed shortcut.
    static inline const QString kMissing = QStringLiteral("its shortcut");

    // The default shortcuts as the desktop writes them ("Ctrl+T", "Ctrl+F").
    static QString defaultAddText();
    static QString defaultDoneText();

    std::function<std::optional<QString>()> add = [] { return std::optional<QString>(defaultAddText()); };
    std::function<std::optional<QString>()> done = [] { return std::optional<QString>(defaultDoneText()); };

    // The add shortcut's text, or kMissing.
    QString addText() const;
    QString doneText() const;
    // Writes both texts into the card's model.
    void fill(TourCardModel& model) const;
};

} // namespace brindo

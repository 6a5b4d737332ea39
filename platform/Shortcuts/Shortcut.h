#pragma once

#include <QKeyCombination>
#include <QString>

#include <optional>

namespace brindo {

// One key with its modifiers, as a global shortcut is recorded. It is stored
// in the portable form of the shortcut entries: a virtual key code of the
// US layout and a modifier mask of Carbon's numbering (Control 4096, Option
// 2048, Shift 512, Command 256), where Alt is Option and Super is Command.
struct Shortcut {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers{};

    bool operator==(const Shortcut& other) const { return key == other.key && modifiers == other.modifiers; }

    static constexpr int kCarbonCommand = 256;
    static constexpr int kCarbonShift = 512;
    static constexpr int kCarbonOption = 2048;
    static constexpr int kCarbonControl = 4096;

    // Keys and modifiers beyond the four above are dropped.
    static std::optional<Shortcut> fromCombination(QKeyCombination combination);
    QKeyCombination combination() const { return QKeyCombination(modifiers, key); }

    // "Ctrl+T" as the desktop writes key sequences.
    QString displayText() const;

    // Nothing for a key the portable form has no code for.
    std::optional<int> carbonKeyCode() const;
    int carbonModifiers() const;
    static std::optional<Shortcut> fromCarbon(int keyCode, int modifiers);

    // {"carbonKeyCode":17,"carbonModifiers":4096}; nothing for an unknown key.
    std::optional<QString> json() const;
    // Nothing unless the text is such an object with a known key code.
    static std::optional<Shortcut> fromJson(const QString& text);

    // Whether the shortcut could be pressed by accident while typing: a plain
    // or shifted character key. Function keys stand alone.
    bool isTooPlain() const;
};

} // namespace brindo

/*
 * Converts between Qt key combinations and the stored portable form: a key code from the US-layout
 * table, a Carbon modifier mask, and that pair as compact JSON. fromCombination() and fromCarbon()
 * give nothing for a key the table cannot name. isTooPlain() separately flags shortcuts that would
 * fire while typing.
 */
#include "platform/Shortcuts/Shortcut.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

#include <array>
#include <utility>

namespace brindo {

namespace {

// Qt keys and the virtual key codes of the US layout.
constexpr std::array<std::pair<int, int>, 72> kKeyCodes{{
    {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4}, {Qt::Key_G, 5},
    {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9}, {Qt::Key_B, 11}, {Qt::Key_Q, 12},
    {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18},
    {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_6, 22}, {Qt::Key_5, 23}, {Qt::Key_Equal, 24},
    {Qt::Key_9, 25}, {Qt::Key_7, 26}, {Qt::Key_Minus, 27}, {Qt::Key_8, 28}, {Qt::Key_0, 29},
    {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},
    {Qt::Key_P, 35}, {Qt::Key_Return, 36}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_Apostrophe, 39},
    {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Slash, 44},
    {Qt::Key_N, 45}, {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_Tab, 48}, {Qt::Key_Space, 49},
    {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53}, {Qt::Key_F5, 96}, {Qt::Key_F6, 97},
    {Qt::Key_F7, 98}, {Qt::Key_F3, 99}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F11, 103},
    {Qt::Key_F10, 109}, {Qt::Key_F12, 111}, {Qt::Key_Home, 115}, {Qt::Key_PageUp, 116}, {Qt::Key_Delete, 117},
    {Qt::Key_F4, 118}, {Qt::Key_End, 119}, {Qt::Key_F2, 120}, {Qt::Key_PageDown, 121}, {Qt::Key_F1, 122},
    {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125},
}};
// Up is matched on its own, ahead of the table, in both directions.
constexpr int kUpArrowCode = 126;

constexpr std::array<std::pair<Qt::KeyboardModifier, int>, 4> kModifiers{{
    {Qt::ControlModifier, Shortcut::kCarbonControl},
    {Qt::AltModifier, Shortcut::kCarbonOption},
    {Qt::ShiftModifier, Shortcut::kCarbonShift},
    {Qt::MetaModifier, Shortcut::kCarbonCommand},
}};

const QString kKeyCodeField = QStringLiteral("carbonKeyCode");
const QString kModifiersField = QStringLiteral("carbonModifiers");

constexpr Qt::KeyboardModifiers kKnownModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// Modifiers themselves, lock keys and the unknown key; fromCombination() refuses them as a
// shortcut's key.
bool isModifierKey(Qt::Key key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock
        || key == Qt::Key_NumLock || key == Qt::Key_unknown;
}

} // namespace

std::optional<Shortcut> Shortcut::fromCombination(QKeyCombination combination)
{
    // Modifiers outside the four, such as Keypad, are masked off first, so a keypad digit records
    // as the main-row digit; Ctrl+Shift+F13 gives nothing, as F13 has no code.
    Shortcut shortcut{combination.key(), combination.keyboardModifiers() & kKnownModifiers};
    if (isModifierKey(shortcut.key) || !shortcut.carbonKeyCode()) {
        return std::nullopt;
    }
    return shortcut;
}

QString Shortcut::displayText() const
{
    // NativeText spells the modifiers as the desktop does.
    return QKeySequence(combination()).toString(QKeySequence::NativeText);
}

std::optional<int> Shortcut::carbonKeyCode() const
{
    if (key == Qt::Key_Up) {
        return kUpArrowCode;
    }
    for (const auto& [qtKey, code] : kKeyCodes) {
        if (qtKey == key) {
            return code;
        }
    }
    return std::nullopt;
}

int Shortcut::carbonModifiers() const
{
    // Each Qt modifier adds its Carbon bit: Control with Shift gives 4096 | 512 = 4608.
    int mask = 0;
    for (const auto& [qtModifier, carbon] : kModifiers) {
        if (modifiers.testFlag(qtModifier)) {
            mask |= carbon;
        }
    }
    return mask;
}

std::optional<Shortcut> Shortcut::fromCarbon(int keyCode, int modifiers)
{
    std::optional<Qt::Key> key;
    if (keyCode == kUpArrowCode) {
        key = Qt::Key_Up;
    }
    for (const auto& [qtKey, code] : kKeyCodes) {
        if (code == keyCode) {
            key = static_cast<Qt::Key>(qtKey);
        }
    }
    // A code found neither in the table nor as Up gives nothing, so an unknown stored code never
    // becomes a key.
    if (!key) {
        return std::nullopt;
    }
    Shortcut shortcut{*key, {}};
    // Bits other than the four are ignored: 4608 gives Control and Shift.
    for (const auto& [qtModifier, carbon] : kModifiers) {
        if ((modifiers & carbon) != 0) {
            shortcut.modifiers |= qtModifier;
        }
    }
    return shortcut;
}

std::optional<QString> Shortcut::json() const
{
    const std::optional<int> code = carbonKeyCode();
    // A key without a code cannot be stored, so nothing is written rather than half an object.
    if (!code) {
        return std::nullopt;
    }
    const QJsonObject object{{kKeyCodeField, *code}, {kModifiersField, carbonModifiers()}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<Shortcut> Shortcut::fromJson(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Anything but a JSON object, such as a damaged entry, gives nothing.
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(kKeyCodeField);
    const QJsonValue mask = object.value(kModifiersField);
    // Both fields must be numbers; a missing field or a string gives nothing.
    if (!code.isDouble() || !mask.isDouble()) {
        return std::nullopt;
    }
    // A code that is not a whole number reads as -1, which matches no key; a fractional mask reads
    // as 0, leaving no modifiers.
    return fromCarbon(code.toInt(-1), mask.toInt());
}

bool Shortcut::isTooPlain() const
{
    // Shift alone still counts as plain, as it is typed along with letters: Shift+T is too plain,
    // while Ctrl+T and a bare F5 are not.
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
    return !functionKey && (modifiers & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) == Qt::KeyboardModifiers{};
}

} // namespace brindo

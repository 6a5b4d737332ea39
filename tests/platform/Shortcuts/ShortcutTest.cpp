/*
 * Checks how Shortcut converts between Qt keys and modifiers and the stored Carbon key code and
 * modifier pair, both directly and through JSON text. It also checks which JSON texts are refused,
 * how a shortcut is written for display, which recorded key combinations are kept and which count
 * as too plain.
 */
#include "platform/Shortcuts/Shortcut.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(ShortcutTest, storesTheUsLayoutKeyCodeAndCarbonModifiers)
{
    struct Case {
        Shortcut shortcut;
        int keyCode;
        int modifiers;
    };
    // Carbon modifiers add up per modifier: Ctrl+Shift gives 4096 + 512, Alt+Meta gives 2048 +
    // 256, and F12 alone gives 0.
    const Case cases[] = {
        {{Qt::Key_T, Qt::ControlModifier}, 17, 4096},
        {{Qt::Key_F, Qt::ControlModifier}, 3, 4096},
        {{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier}, 0, 4096 + 512},
        {{Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier}, 49, 2048 + 256},
        {{Qt::Key_F12, {}}, 111, 0},
        {{Qt::Key_Up, Qt::ControlModifier}, 126, 4096},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shortcut.carbonKeyCode(), c.keyCode) << c.shortcut.displayText().toStdString();
        EXPECT_EQ(c.shortcut.carbonModifiers(), c.modifiers) << c.shortcut.displayText().toStdString();
        // Each pair converts back to the same Shortcut, both directly and through its JSON text.
        EXPECT_EQ(Shortcut::fromCarbon(c.keyCode, c.modifiers), c.shortcut);
        ASSERT_TRUE(c.shortcut.json());
        EXPECT_EQ(Shortcut::fromJson(*c.shortcut.json()), c.shortcut);
    }
    EXPECT_EQ(Shortcut({Qt::Key_T, Qt::ControlModifier}).json(), "{\"carbonKeyCode\":17,\"carbonModifiers\":4096}");
}

TEST(ShortcutTest, unreadableEntriesGiveNothing)
{
    // Each text fails a different way: empty, a bare false, a number, an array, a missing
    // modifiers field, a key code given as a string, and key codes 10 and 999, which fromJson
    // refuses.
    const char* texts[] = {
        "", "false", "17", "[17, 4096]", "{\"carbonKeyCode\":17}", "{\"carbonKeyCode\":\"17\",\"carbonModifiers\":4096}",
        "{\"carbonKeyCode\":10,\"carbonModifiers\":4096}", "{\"carbonKeyCode\":999,\"carbonModifiers\":0}",
    };
    for (const char* text : texts) {
        EXPECT_EQ(Shortcut::fromJson(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(ShortcutTest, displayTextIsTheDesktopsWriting)
{
    EXPECT_EQ(Shortcut({Qt::Key_T, Qt::ControlModifier}).displayText(), "Ctrl+T");
    EXPECT_EQ(Shortcut({Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier}).displayText(), "Ctrl+Shift+F");
}

TEST(ShortcutTest, recordingKeepsOnlyRealKeysWithTheFourModifiers)
{
    // A modifier key on its own and Key_Launch0 give no shortcut; the keypad modifier is dropped
    // and the other modifiers are kept.
    EXPECT_EQ(Shortcut::fromCombination(QKeyCombination(Qt::ControlModifier, Qt::Key_Control)), std::nullopt);
    EXPECT_EQ(Shortcut::fromCombination(QKeyCombination(Qt::ControlModifier, Qt::Key_Launch0)), std::nullopt);
    EXPECT_EQ(Shortcut::fromCombination(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_T)),
        Shortcut({Qt::Key_T, Qt::ControlModifier}));

    EXPECT_TRUE(Shortcut({Qt::Key_T, {}}).isTooPlain());
    // Shift alone still counts as too plain, while a lone F5 does not.
    EXPECT_TRUE(Shortcut({Qt::Key_T, Qt::ShiftModifier}).isTooPlain());
    EXPECT_FALSE(Shortcut({Qt::Key_T, Qt::AltModifier}).isTooPlain());
    EXPECT_FALSE(Shortcut({Qt::Key_F5, {}}).isTooPlain());
}

/*
 * Checks how a color-scheme value from the desktop portal becomes dark, light or no preference. 1
 * means dark and 2 light; any other number, a text, or an empty value gives no preference. The
 * same holds when the value is wrapped in a QDBusVariant once or twice.
 */
#include "platform/Appearance/DesktopAppearance.h"

#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace brindo;

TEST(DesktopAppearanceTest, readsThePortalsColorScheme)
{
    const struct {
        QVariant value;
        std::optional<bool> dark;
    } cases[] = {
        {QVariant(1u), true},
        {QVariant(2u), false},
        // No preference: the application palette decides.
        {QVariant(0u), std::nullopt},
        {QVariant(7u), std::nullopt},
        {QVariant(QStringLiteral("1")), std::nullopt},
        {QVariant(), std::nullopt},
        // The portal may wrap the value once or twice.
        {QVariant::fromValue(QDBusVariant(QVariant(1u))), true},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(2u))))), false},
    };
    for (const auto& c : cases) {
        // The type name tells which case failed.
        EXPECT_EQ(DesktopAppearance::fromColorScheme(c.value), c.dark) << c.value.typeName();
    }
}

/*
 * Checks that TaskFont::build chooses a family from a given list of installed names and falls back
 * to the system's general font. Either way the font is 12 pixels and of normal weight.
 */
#include "platform/Text/TaskFont.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace brindo;

TEST(TaskFont, picksTheBestInstalledRoundedFamily)
{
    // Only the Varela Round entry is expected to win, although it is written in lower case.
    const QFont font = TaskFont::build({QStringLiteral("DejaVu Sans"), QStringLiteral("Quicksand [Foundry]"),
        QStringLiteral("varela round")});
    EXPECT_EQ(font.family(), QStringLiteral("Varela Round"));
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
}

TEST(TaskFont, fallsBackToTheDefaultSansFamilyWithoutARoundedOne)
{
    const QFont font = TaskFont::build({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
}

TEST(TaskFont, sharedFontIsTwelvePixelsWhateverIsInstalled)
{
    EXPECT_EQ(TaskFont::font().pixelSize(), TaskFont::kPixelSize);
    // The same address on both calls: one shared font.
    EXPECT_EQ(&TaskFont::font(), &TaskFont::font());
}

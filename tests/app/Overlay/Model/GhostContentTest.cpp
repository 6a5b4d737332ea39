/*
 * Checks the texts the character shows: a task's title, the fixed empty and all-done texts, and a
 * greeting from the account's full name. The greeting uses the first word, lower-cased, or a
 * general greeting when the name is blank. The full name comes from the password entry's comment
 * up to its first comma, never from the login.
 */
#include "app/Overlay/Model/GhostContent.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace brindo;

TEST(GhostContent, displayTexts)
{
    EXPECT_EQ(GhostContent::task("stretch").displayText(), "stretch");
    EXPECT_EQ(GhostContent::empty().displayText(), "add a task");
    EXPECT_EQ(GhostContent::allDone().displayText(), "all done");
    EXPECT_EQ(GhostContent::greeting().displayText(), GhostContent::greetingText());
}

TEST(GhostContent, equalOnlyForTheSameCaseAndTitle)
{
    EXPECT_EQ(GhostContent::task("a"), GhostContent::task("a"));
    EXPECT_NE(GhostContent::task("a"), GhostContent::task("b"));
    EXPECT_NE(GhostContent::empty(), GhostContent::greeting());
    EXPECT_EQ(GhostContent(), GhostContent::empty());
}

TEST(GhostContent, greetingUsesTheFirstWordOfTheFullNameLowerCased)
{
    // Surrounding and repeated spaces are skipped, and a blank name gives the general greeting.
    const std::pair<QString, QString> cases[] = {
        {"Ada Lovelace", "hey, ada"},
        {"  Émile   Zola ", "hey, émile"},
        {"", "hey there"},
        {"   ", "hey there"},
        {"ADA", "hey, ada"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(GhostContent::greeting(name), expected) << name.toStdString();
    }
}

TEST(GhostContent, fullNameIsTheCommentsFirstFieldAndNeverTheLoginName)
{
    // The name is the part before the first comma; a null or empty comment gives an empty name.
    const std::pair<const char*, QString> cases[] = {
        {"Ada Lovelace,Room 1,555", "Ada Lovelace"},
        {"Ada Lovelace", "Ada Lovelace"},
        {",,,", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [comment, expected] : cases) {
        EXPECT_EQ(GhostContent::fullNameFromComment(comment), expected) << (comment ? comment : "(none)");
    }
    // An account whose comment is empty is greeted in general, whatever its login.
    EXPECT_EQ(GhostContent::greeting(GhostContent::fullNameFromComment(",,,")), "hey there");

    // The real account's entry, so accountFullName is checked against its comment field.
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GhostContent::accountFullName(), GhostContent::fullNameFromComment(entry->pw_gecos));
}

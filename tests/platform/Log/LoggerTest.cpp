/*
 * Checks how log levels map onto syslog priorities, and what JournalLogger writes to standard
 * error when there is no journal. Also checks that FakeLogger records each line in order with its
 * level.
 */
#include "platform/Log/Logger.h"

#include <gtest/gtest.h>

#include <syslog.h>

using namespace brindo;

TEST(LoggerTest, levelsMapOntoJournalPriorities)
{
    const std::pair<LogLevel, int> cases[] = {
        {LogLevel::fault, LOG_CRIT},
        {LogLevel::error, LOG_ERR},
        {LogLevel::info, LOG_INFO},
    };
    for (const auto& [level, priority] : cases) {
        EXPECT_EQ(journalPriority(level), priority) << toString(level).toStdString();
    }
}

TEST(LoggerTest, withoutAJournalLinesGoToStandardErrorWithIdentifierAndCategory)
{
    // The test machines have no journal socket.
    JournalLogger logger(QStringLiteral("app.test"), QStringLiteral("app"));
    ::testing::internal::CaptureStderr();
    // The message carries a literal %s, which must come out unchanged.
    logger.error(QStringLiteral("Could not %1: %2").arg("add the task", "disk full %s"));
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The line is the identifier, the category in brackets, the level and the message, ending in a
    // newline.
    EXPECT_EQ(written, "app.test [app] error: Could not add the task: disk full %s\n");
}

TEST(LoggerTest, theFakeKeepsEveryLineWithItsLevel)
{
    FakeLogger logger;
    logger.fault(QStringLiteral("a"));
    logger.info(QStringLiteral("b"));
    const std::vector<FakeLogger::Line> expected{{LogLevel::fault, "a"}, {LogLevel::info, "b"}};
    EXPECT_EQ(logger.lines, expected);
}

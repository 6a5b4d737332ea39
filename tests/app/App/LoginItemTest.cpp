/*
 * Tests that LoginItem::setEnabled calls a fake service for each request without checking the
 * current state, and that it logs nothing on success and one error on failure. It also checks that
 * the app logger's identifier matches the one in the app-info file the build writes.
 */
#include "app/App/LoginItem.h"

#include "app/App/Log.h"
#include "platform/AppInfo/AppInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

class LoginItemTest : public ::testing::Test {
protected:
    // Installs this fixture's fake as the app logger before each test, and TearDown clears it
    // again so later tests do not write into a fake they do not own.
    void SetUp() override { Log::setApp(log); }
    void TearDown() override { Log::setApp(nullptr); }

    std::shared_ptr<FakeLogger> log = std::make_shared<FakeLogger>();
    FakeLoginItemService service;
};

TEST_F(LoginItemTest, turningOnTwiceRegistersTwiceAndLogsNothing)
{
    LoginItem::setEnabled(true, service);
    LoginItem::setEnabled(true, service);
    EXPECT_EQ(service.calls, (std::vector<QString>{"register", "register"}));
    EXPECT_EQ(service.status(), LoginItemService::Status::enabled);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(LoginItemTest, aFailureIsLoggedWithWhatWasTriedAndNothingElse)
{
    service.failure = QStringLiteral("no space left on device");
    const std::pair<bool, QString> cases[] = {
        {true, "Could not turn on open at login: no space left on device"},
        {false, "Could not turn off open at login: no space left on device"},
    };
    for (const auto& [on, message] : cases) {
        log->lines.clear();
        // A failing service must not throw out of setEnabled; the failure becomes exactly one
        // error line naming the action tried.
        EXPECT_NO_THROW(LoginItem::setEnabled(on, service));
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines[0].level, LogLevel::error);
        EXPECT_EQ(log->lines[0].message, message);
    }
}

TEST(LogTest, theAppLoggerWritesUnderTheIdentifierWithCategoryApp)
{
    EXPECT_EQ(Log::category(), "app");
    EXPECT_FALSE(Log::identifier().isEmpty());
    // One setting names the program for the log and for the installed program.
    const AppInfo built = AppInfo::read(QStringLiteral(BRINDO_BUILT_APP_INFO));
    ASSERT_TRUE(built.identifier) << "the build writes the app-info file";
    EXPECT_EQ(Log::identifier(), *built.identifier);
    // The same logger every time.
    EXPECT_EQ(&Log::app(), &Log::app());
}

} // namespace

#include "core/Model/TaskRuleError.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace brindo {
namespace {

// A refused change is logged with the error's description: words, not the case's name.
TEST(TaskRuleError, describesItselfInWords)
{
    EXPECT_EQ(TaskRuleError(TaskRuleError::Kind::taskNotFound).description(), "the task no longer exists");
    EXPECT_EQ(TaskRuleError(TaskRuleError::Kind::emptyTitle).description(), "the title is empty");
    EXPECT_STREQ(TaskRuleError(TaskRuleError::Kind::taskNotFound).what(), "the task no longer exists");
}

} // namespace
} // namespace brindo

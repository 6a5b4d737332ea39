/*
 * Checks that each NudgeKind round-trips through its raw text, and that reading is exact: other
 * letter cases, empty text or unknown text give nullopt.
 */
#include "core/NudgeKind.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace brindo {
namespace {

TEST(NudgeKind, buildsOnlyFromItsExactRawTexts)
{
    for (const auto kind : {NudgeKind::timeUp, NudgeKind::scheduled})
        EXPECT_EQ(nudgeKindFromString(toString(kind)), kind);
    EXPECT_EQ(toString(NudgeKind::timeUp), "timeUp");
    EXPECT_EQ(toString(NudgeKind::scheduled), "scheduled");
    for (const char* other : {"timeup", "Scheduled", "", "reminder"})
        EXPECT_EQ(nudgeKindFromString(other), std::nullopt) << other;
}

} // namespace
} // namespace brindo

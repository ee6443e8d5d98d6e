// The output budget every call's builders draw on.
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "base/output_budget.h"

using namespace brevora;

TEST(OutputBudget, FailsPastTheLimit) {
    OutputBudget small(10);  // the floor of 256 MiB applies
    EXPECT_EQ(small.limit(), uint64_t{256} << 20);
    EXPECT_TRUE(small.spend(uint64_t{256} << 20).ok());
    auto over = small.spend(1);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, ChunkError::Kind::Parse);
    EXPECT_EQ(over.error().message, "Output would exceed the budget of 268435456 bytes");
    EXPECT_FALSE(small.take(0));  // spent stays spent

    OutputBudget big(uint64_t{32} << 20);  // 64 times the input: 2 GiB
    EXPECT_TRUE(big.take(uint64_t{2} << 30));
    EXPECT_FALSE(big.take(1));

    OutputBudget records(0);  // each record costs its text and a fixed amount
    EXPECT_TRUE(records.take_records(1, 10));
    EXPECT_EQ(records.used(), 10 + limits::OUTPUT_RECORD_COST_BYTES);
    EXPECT_FALSE(records.take_records(UINT64_MAX, 0));  // saturates, never wraps
}

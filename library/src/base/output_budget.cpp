/*
 * Charges all go through take, which adds them to one running total; sums and products clamp at
 * the 64-bit maximum, since a wrapped, small result would pass the limit.
 */
#include "base/output_budget.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/core_limits.h"

namespace brevora {

namespace {

uint64_t sat_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }
// The zero test guards the division, which detects overflow before multiplying.
uint64_t sat_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

}  // namespace

OutputBudget::OutputBudget(uint64_t input_bytes)
    : limit_(std::max<uint64_t>(limits::OUTPUT_BUDGET_MIN_BYTES,
                                sat_mul(input_bytes, limits::OUTPUT_BUDGET_PER_INPUT_BYTE))) {}

// A refused charge still counts, so refusal lasts: with limit 100 and 90 used, take(20) leaves 110
// and even take(0) then fails.
bool OutputBudget::take(uint64_t bytes) {
    used_ = sat_add(used_, bytes);
    return used_ <= limit_;
}

bool OutputBudget::take_records(uint64_t records, uint64_t text_bytes) {
    return take(sat_add(sat_mul(records, limits::OUTPUT_RECORD_COST_BYTES), text_bytes));
}

Status OutputBudget::spend(uint64_t bytes) {
    if (!take(bytes)) return error();
    return ok_status();
}

std::string OutputBudget::message() const { return fmt::format("Output would exceed the budget of {} bytes", limit_); }

}  // namespace brevora

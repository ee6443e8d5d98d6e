// The search for the quote that closes a JSON string holding escapes. Escapes come every few dozen
// bytes in the large strings of notebook outputs (HTML, scripts): a search that stops at each
// backslash pays a mispredicted branch per escape, so this one works out which bytes the
// backslashes escape for 64 bytes at a time, with arithmetic instead of branches.
#pragma once

#include <bit>
#include <cstdint>

#include "codecs/string_kernels.h"

namespace brevora::json_reader {

namespace detail {

// The bytes of a 64-byte block that a backslash escapes, given its backslashes and whether its
// first byte is escaped by the block before (`carry`, 0 or 1); `carry` becomes whether the byte
// after the block is. A run of backslashes escapes the byte after it when the run is odd in
// length: adding 1 at the start of each run carries through the run to the byte after it, and
// the run's length is odd when its start and that byte lie on bits of unlike parity.
inline uint64_t escaped_bytes(uint64_t backslashes, uint64_t& carry) {
    constexpr uint64_t EVEN = 0x5555555555555555ULL;
    backslashes &= ~carry;  // an escaped backslash is text, not the start of an escape
    const uint64_t starts = backslashes & ~(backslashes << 1);
    const uint64_t after_even = (backslashes + (starts & EVEN)) & ~backslashes;
    uint64_t after_odd;
    const bool odd_run_at_end = __builtin_add_overflow(backslashes, starts & ~EVEN, &after_odd);
    after_odd &= ~backslashes;
    const uint64_t escaped = (after_even & ~EVEN) | (after_odd & EVEN) | carry;
    carry = odd_run_at_end ? 1 : 0;
    return escaped;
}

}  // namespace detail

// The first '"' at or after `p` that no backslash escapes, `p` lying outside any escape; `end`
// when there is none.
inline const unsigned char* closing_quote(const unsigned char* p, const unsigned char* end) {
    uint64_t carry = 0;
    while (end - p >= 64) {
        uint64_t quotes, backslashes;
        json_quote_backslash_masks(p, quotes, backslashes);
        if (const uint64_t open = quotes & ~detail::escaped_bytes(backslashes, carry))
            return p + std::countr_zero(open);
        p += 64;
    }
    if (carry) {
        if (p == end) return end;
        ++p;
    }
    while (p < end) {
        if (*p == '"') return p;
        if (*p == '\\' && end - p < 2) return end;
        p += *p == '\\' ? 2 : 1;
    }
    return end;
}

}  // namespace brevora::json_reader

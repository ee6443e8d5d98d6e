// Numeric parameters of control words, read from ASCII digits without overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevora::rtf {

struct ParsedNumber {
    int32_t value = 0;  // 0 when the digits exceed the signed 32-bit range
    size_t end = 0;     // index just after the last digit
};

// An optional "-" then a run of digits starting at `pos`. However long the run, the value
// saturates while reading, so the cost is one pass and nothing overflows.
inline ParsedNumber parse_signed(std::string_view s, size_t pos) {
    bool negative = pos < s.size() && s[pos] == '-';
    size_t i = pos + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    constexpr uint64_t LIMIT = uint64_t{1} << 31;  // |INT32_MIN|
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (!overflow) {
            magnitude = magnitude * 10 + static_cast<uint64_t>(s[i] - '0');
            overflow = magnitude > LIMIT;
        }
    }
    ParsedNumber p;
    p.end = i;
    if (overflow || (!negative && magnitude == LIMIT)) return p;
    p.value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return p;
}

}  // namespace brevora::rtf

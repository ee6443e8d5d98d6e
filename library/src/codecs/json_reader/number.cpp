// Numbers that are no short integer: fractions, exponents, integers past 18 digits, and the errors
// in any number, read from the number's start.
#include <charconv>
#include <cstdint>

#include "codecs/json_reader/parser.h"

namespace brevora::json_reader {

bool Parser::number(Node& out) {
    const unsigned char* start = p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (p >= end) return fail("EOF while parsing a value", end);
    if (!ascii_is_digit(*p)) return fail("invalid number", p);
    const unsigned char* int_begin = p;
    uint64_t mag = 0;  // of the first 19 digits, as many as always fit 64 bits
    if (*p == '0') {
        ++p;
        if (p < end && ascii_is_digit(*p)) return fail("invalid number", p);
    } else {
        // Digits are read through a local pointer: p itself would be stored at every byte.
        const unsigned char* q = p;
        const unsigned char* fit_end = end - q > 19 ? q + 19 : end;
        while (q < fit_end && ascii_is_digit(*q)) mag = mag * 10 + static_cast<uint64_t>(*q++ - '0');
        p = skip_digits(q);
    }
    const unsigned char* int_end = p;
    const unsigned char* frac_begin = nullptr;
    const unsigned char* frac_end = nullptr;
    bool is_double = false;
    if (p < end && *p == '.') {
        ++p;
        if (p >= end) return fail("EOF while parsing a value", end);
        if (!ascii_is_digit(*p)) return fail("invalid number", p);
        frac_begin = p;
        p = skip_digits(p);
        frac_end = p;
        is_double = true;
    }
    int64_t exp = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exp_negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            exp_negative = *p == '-';
            ++p;
        }
        if (p >= end) return fail("EOF while parsing a value", end);
        if (!ascii_is_digit(*p)) return fail("invalid number", p);
        while (p < end && ascii_is_digit(*p)) {
            if (exp < 1000000000) exp = exp * 10 + (*p - '0');  // saturates far beyond any double
            ++p;
        }
        if (exp_negative) exp = -exp;
        is_double = true;
    }
    out.len = 0;
    if (!is_double) {
        size_t digits = static_cast<size_t>(int_end - int_begin);
        if (digits <= 20) {
            bool fits = true;
            if (digits == 20) {
                const auto d = static_cast<uint64_t>(int_begin[19] - '0');
                if (mag > (UINT64_MAX - d) / 10) fits = false;
                else mag = mag * 10 + d;
            }
            if (fits && (!negative || mag == 0)) {  // "-0" is the integer 0
                out.kind = Kind::Unsigned;
                out.u = mag;
                return true;
            }
            if (fits && mag <= uint64_t{1} << 63) {
                out.kind = Kind::Signed;
                out.i = mag == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(mag);
                return true;
            }
        }
    }
    double d = 0;
    auto res = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), d,
                               std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small: the power of ten of the first significant digit decides.
        int64_t power = 0;
        bool found = false;
        for (const unsigned char* q = int_begin; q < int_end && !found; ++q)
            if (*q != '0') {
                power = int_end - q;
                found = true;
            }
        if (!found && frac_begin)
            for (const unsigned char* q = frac_begin; q < frac_end && !found; ++q)
                if (*q != '0') {
                    power = -(q - frac_begin);
                    found = true;
                }
        if (found && power + exp > 0) return fail("number out of range", start);
        d = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != reinterpret_cast<const char*>(p)) {
        return fail("invalid number", start);
    }
    out.kind = Kind::Double;
    out.d = d;
    return true;
}

}  // namespace brevora::json_reader

// Numbers that are no short integer: fractions, exponents, integers past 18 digits, and the errors
// in any number, read from the number's start or from the end of an integer part already read.
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "codecs/json_reader/parser.h"
#include "codecs/json_reader/powers_of_ten.h"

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
    return number_past_integer(out, start, negative, int_begin, mag);
}

bool Parser::number_past_integer(Node& out, const unsigned char* start, bool negative, const unsigned char* int_begin,
                                 uint64_t mag) {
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
    const bool has_exponent = p < end && (*p == 'e' || *p == 'E');
    if (has_exponent) {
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
    // Written as the writer writes it: a point, no exponent, no trailing zero, at most 15
    // significant digits, the first within 5 places of the point. No other decimal of at most 15
    // digits reads as the same double, so these are its shortest digits, and its text is its
    // double's text: the node keeps the text, which is all the writer needs (as_double reads it).
    if (frac_begin && !has_exponent && frac_end[-1] != '0') {
        bool as_written;
        if (int_end - int_begin == 1 && *int_begin == '0') {
            const unsigned char* first = frac_begin;
            while (*first == '0') ++first;  // stops: the last digit is no zero
            as_written = first - frac_begin <= 4 && frac_end - first <= 15;
        } else {
            as_written = (int_end - int_begin) + (frac_end - frac_begin) <= 15;
        }
        if (as_written) {
            out.kind = Kind::Double;
            out.str = reinterpret_cast<const char*>(start);
            out.len = static_cast<uint32_t>(p - start);
            out.as_written = true;
            return true;
        }
    }
    // The digits before and after the point as one integer, while all of them fit 64 bits (read
    // here, past the numbers kept as written, which need none).
    uint64_t significand = mag;
    bool all_digits = int_end - int_begin <= 19;
    if (frac_begin && all_digits) {
        const auto room = static_cast<ptrdiff_t>(19 - (int_end - int_begin));
        all_digits = frac_end - frac_begin <= room;
        const unsigned char* const fit_end = all_digits ? frac_end : frac_begin + room;
        for (const unsigned char* q = frac_begin; q < fit_end; ++q) significand = significand * 10 + static_cast<uint64_t>(*q - '0');
    }
    // An integer of the digits below 2^53 and a power of ten within 22 of the point are exact, and
    // their product or quotient, rounded once, is the double reading rounds to.
    const int64_t last_power = exp - (frac_begin ? frac_end - frac_begin : 0);
    // Where the writer starts its search for the shortest digits (see json_reader.h): the places
    // written, the fraction's trailing zeros dropped.
    const unsigned char* kept_end = frac_end;
    while (kept_end && kept_end > frac_begin && kept_end[-1] == '0') --kept_end;
    const int64_t places = (frac_begin ? kept_end - frac_begin : 0) - exp;
    out.as_written = false;
    out.len = places > 0 && places <= 22 ? static_cast<uint32_t>(places) : 0;
    if (all_digits && significand <= uint64_t{1} << 53 && last_power >= -22 && last_power <= 22) {
        const auto mantissa = static_cast<double>(significand);
        const double d = last_power < 0 ? mantissa / POWERS_OF_TEN[-last_power] : mantissa * POWERS_OF_TEN[last_power];
        out.kind = Kind::Double;
        out.d = negative ? -d : d;
        return true;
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

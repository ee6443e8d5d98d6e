// Small Unicode helpers over UTF-8 text: code point iteration, white space, trimming, counting.
// Text handed to these functions is valid UTF-8 (every reader decodes before it builds text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::unicode {

// Length of the UTF-8 sequence introduced by lead byte `b` (1 for continuation or invalid bytes).
inline size_t seq_len(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// Decodes the code point at byte offset `i` of valid UTF-8 text and advances `i` past it.
inline char32_t next_cp(std::string_view s, size_t& i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    size_t n = seq_len(b);
    if (i + n > s.size()) {  // truncated: treat the lead byte alone
        ++i;
        return 0xFFFD;
    }
    char32_t cp;
    if (n == 2) cp = b & 0x1F;
    else if (n == 3) cp = b & 0x0F;
    else if (n == 4) cp = b & 0x07;
    else {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

// Decodes the code point that ends at byte offset `end` (exclusive) and moves `end` to its start.
inline char32_t prev_cp(std::string_view s, size_t& end) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t j = start;
    char32_t cp = next_cp(s, j);
    end = start;
    return cp;
}

// The Unicode White_Space property.
inline bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void append_utf8(std::string& out, char32_t cp);

// Writes what append_utf8 appends (one to four bytes) at `out` and returns its length: for
// writers that have made room already and keep a pointer into it.
inline size_t encode_utf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// An ASCII byte that trimming never removes: most texts start and end with one, and are then
// trimmed by that one test, without the call that walks their white space.
inline bool kept_by_trim(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && b != 0x20 && (b < 0x09 || b > 0x0D);
}

namespace detail {
std::string_view trim_start_walk(std::string_view s);
std::string_view trim_end_walk(std::string_view s);
}  // namespace detail

inline std::string_view trim_start(std::string_view s) {
    return !s.empty() && kept_by_trim(s.front()) ? s : detail::trim_start_walk(s);
}
inline std::string_view trim_end(std::string_view s) {
    return !s.empty() && kept_by_trim(s.back()) ? s : detail::trim_end_walk(s);
}
inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }
bool is_blank(std::string_view s);
// The text split at White_Space characters, empty pieces dropped, joined by single spaces.
std::string collapse_white_space(std::string_view s);
// The same appended to `out` (what `out` already holds does not count as text before it).
void append_collapsed_white_space(std::string& out, std::string_view s);

// Number of Unicode scalar values (counts lead bytes).
size_t char_count(std::string_view s);
// Byte offset just after the first `n` characters (the text's size when it has fewer).
size_t byte_offset_of_char(std::string_view s, size_t n);

// Unicode derived properties and case mapping (ICU).
bool is_alphabetic(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);
bool is_alphanumeric(char32_t c);
// Full upper-case mapping with the root locale ("ß" becomes "SS").
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

}  // namespace brevora::unicode

// ASCII character classes and case folding, for names that compare without case (tags,
// extensions, keys, encodings) and for the digits of textual formats.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

inline bool ascii_is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool ascii_is_alnum(char c) { return ascii_is_alpha(c) || ascii_is_digit(c); }
// The ASCII punctuation characters, those a Markdown backslash escapes.
inline bool ascii_is_punct(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 126);
}

// The value of a hexadecimal digit in either case, -1 for any other character.
inline int ascii_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unsigned decimal: an optional "+", then ASCII digits only, at most `max`; none otherwise.
inline std::optional<uint64_t> ascii_parse_unsigned(std::string_view s, uint64_t max = UINT64_MAX) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (!ascii_is_digit(c)) return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Which bytes are among `bytes`: a table for testing one byte in constant time.
constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
    std::array<bool, 256> t{};
    for (unsigned char c : bytes) t[c] = true;
    return t;
}

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline void ascii_lower_in_place(std::string& s) {
    for (char& c : s) c = ascii_lower(c);
}

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    ascii_lower_in_place(out);
    return out;
}

}  // namespace brevora

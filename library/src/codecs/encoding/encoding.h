// Character encodings by WHATWG label, UTF-8/UTF-16 decoders and the charset detector.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::encoding {

// A WHATWG encoding, identified by its canonical name ("UTF-8", "windows-1252", "Shift_JIS", ...).
struct Encoding {
    std::string_view name;
    bool operator==(const Encoding&) const = default;
};

inline constexpr Encoding UTF8{"UTF-8"};
inline constexpr Encoding UTF16LE{"UTF-16LE"};
inline constexpr Encoding UTF16BE{"UTF-16BE"};
inline constexpr Encoding WINDOWS_1252{"windows-1252"};

// Looks a label up as the WHATWG Encoding Standard does (ASCII case-insensitive, surrounding
// ASCII white space ignored). None for an unknown label and for "replacement".
std::optional<Encoding> for_label(std::string_view label);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view data);

// Decodes without byte-order-mark handling; malformed input becomes U+FFFD, one per maximal
// malformed subsequence (UTF-8), unpaired surrogate or trailing odd byte (UTF-16), unit past
// U+10FFFF, surrogate or cut unit at the end (UTF-32).
std::string decode(std::string_view data, Encoding enc);
std::string decode_utf8_lossy(std::string_view data);
std::string decode_utf16(std::string_view data, bool big_endian);
std::string decode_utf32(std::string_view data, bool big_endian);

// The bytes with every "%" followed by two hexadecimal digits replaced by the byte they spell.
std::string percent_decode(std::string_view s);

// The detector's guess for bytes of unknown encoding, as a WHATWG encoding (windows-1252 when it
// has no answer).
Encoding detect(std::string_view data);

}  // namespace brevora::encoding

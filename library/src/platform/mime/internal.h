// Helpers shared by the parser's rule files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/mime/message.h"

namespace brevora::mime::detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The value of a hexadecimal digit in either case, -1 for any other character.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string to_lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// Removes ASCII white space (blank, tab, CR, LF) at both ends.
std::string_view trim(std::string_view s);

// Header bytes to UTF-8: unchanged when valid UTF-8, else decoded with the detector's guess.
std::string header_bytes_to_utf8(std::string_view raw);
// Decodes RFC 2047 encoded words in UTF-8 text, also inside words.
std::string decode_encoded_words(std::string_view text);
// Bytes in a charset (already stripped of any "*language" suffix) to UTF-8, without line-end
// changes; an unknown or missing charset: UTF-8 when valid, else the detector's guess.
std::string charset_to_utf8(std::string_view bytes, std::optional<std::string_view> label);

}  // namespace brevora::mime::detail

// Helpers shared by the parser's rule files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "formats/mail/mime/message.h"

namespace brevora::mail::mime::detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool iequals(std::string_view a, std::string_view b);
// Past the comment that opens at `open` (a "("): nested comments counted, a backslash quoting the
// next byte; an unclosed comment runs to the end.
size_t skip_comment(std::string_view s, size_t open);
// Removes ASCII white space (blank, tab, CR, LF) at both ends.
std::string_view trim(std::string_view s);

// Header bytes to UTF-8: unchanged when valid UTF-8, else decoded with the detector's guess.
std::string header_bytes_to_utf8(std::string_view raw);
// Decodes RFC 2047 encoded words in UTF-8 text, also inside words.
std::string decode_encoded_words(std::string_view text);
// Bytes in a charset (already stripped of any "*language" suffix) to UTF-8, without line-end
// changes; an unknown or missing charset: UTF-8 when valid, else the detector's guess.
std::string charset_to_utf8(std::string_view bytes, std::optional<std::string_view> label);

}  // namespace brevora::mail::mime::detail

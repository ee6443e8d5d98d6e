// Small text helpers of the Word reader: local-name comparison, the run-text joiner and the
// white-space collapser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::docx {

// True when the qualified name equals `local`, or its part after the last ":" does.
bool qname_eq(std::string_view qname, std::string_view local);

// Appends a piece trimmed of spaces, LF and CR (not tabs); one space goes between the buffer and
// the piece unless either side of the join is a tab. An empty piece adds nothing.
void push_text(std::string& buffer, std::string_view piece);

// Every run of Unicode white space becomes one space; the result is trimmed.
std::string collapse_whitespace(std::string_view text);

// ASCII-lower-cased copy.
std::string lower_ascii(std::string_view text);

// Unsigned decimal (optional leading "+", digits only, no overflow past `max`), after trimming.
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out);

}  // namespace brevora::docx

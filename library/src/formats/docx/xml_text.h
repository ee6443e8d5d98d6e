// Small text helpers of the Word reader: local-name comparison, the run-text joiner and the
// white-space collapser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::docx {

// True when the qualified name equals `local`, or its part after the last ":" does.
bool qname_eq(std::string_view qname, std::string_view local);

// Appends the text of one text element. Word ignores spaces, LF and CR (not tabs) at the ends of
// a text element unless it is marked xml:space="preserve"; those are trimmed, the rest is kept.
// Pieces that touch in the document touch in the buffer: no separator is added.
void push_text(std::string& buffer, std::string_view piece, bool preserve = false);

// Appends one space unless the buffer is empty or already ends in white space: the separator a
// line break stands for where the text is not split at it.
void push_separator(std::string& buffer);

// Unsigned decimal (optional leading "+", digits only, no overflow past `max`), after trimming.
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out);

}  // namespace brevora::docx

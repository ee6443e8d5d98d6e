// Line predicates of the Markdown block parser. Unless stated otherwise a predicate takes a line
// already trimmed of white space at both ends.
#pragma once

#include <cstddef>
#include <string_view>

#include "codecs/byte_scan.h"

namespace brevora::text::markdown {

// 1 to 6 "#" followed directly by a space (code 32).
bool is_atx_heading(std::string_view line);

// At least 3 bytes of only "-", only "*" or only "_" (the line is trimmed first).
bool is_horizontal_rule(std::string_view line);

// At least 3 bytes of only "=" or only "-" (the line is trimmed first).
bool is_setext_underline(std::string_view line);

// "- ", "* ", "+ ", "[x] ", "[X] ", "[ ] ", or 1 to 4 digits, "." or ")" and at least one more
// byte (the line is trimmed first). No blank is needed after a numbered marker.
bool is_list_item_line(std::string_view line);

// Contains "|", has at least two non-empty cells, and not every non-empty cell is an in-page link.
bool looks_like_table_row(std::string_view line);

// A table delimiter row such as "|---|:--:|".
bool is_delimiter_row(std::string_view line);

// The trimmed line is at least 3 bytes long and begins with three backticks (opens or closes a fence).
bool is_fence_line(std::string_view trimmed);

// The number of backticks a fence line begins with (0 for any other line). A fence closes only at
// a line with at least as many as opened it, so that a longer fence holds lines of three.
size_t fence_length(std::string_view trimmed);

// Leading white space and a list item marker removed; a numbered marker only when a blank follows.
// Any line is accepted, not only list items; a line without a marker comes back without its indent.
std::string_view strip_list_prefix(std::string_view line);

// Position of the first LF at or after `pos`, or npos; inline (lines are short).
inline size_t find_newline(std::string_view text, size_t pos) {
    if (pos >= text.size()) return std::string_view::npos;
    const char* hit = find_byte(text.data() + pos, text.data() + text.size(), '\n');
    return hit ? static_cast<size_t>(hit - text.data()) : std::string_view::npos;
}

}  // namespace brevora::text::markdown

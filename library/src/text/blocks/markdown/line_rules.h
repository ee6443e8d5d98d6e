// Line predicates of the Markdown block parser. Unless stated otherwise a predicate takes a line
// already trimmed of white space at both ends.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora::md::common {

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

// Leading white space and a list item marker removed; a numbered marker only when a blank follows.
// Any line is accepted, not only list items; a line without a marker comes back without its indent.
std::string_view strip_list_prefix(std::string_view line);

// Position of the first LF at or after `pos`, or npos. Inline, sixteen bytes at a time: lines are
// short, and a library call per line costs about as much as the search itself.
inline size_t find_newline(std::string_view text, size_t pos) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        if (const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))
            return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
        pos += 16;
    }
#endif
    for (; pos < text.size(); ++pos)
        if (text[pos] == '\n') return pos;
    return std::string_view::npos;
}

}  // namespace brevora::md::common

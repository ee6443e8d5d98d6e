// The presentation modes' splitter of over-long slide text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::pptx::text_split {

// A text of at most max_len bytes comes back as its one trimmed piece (even when empty). A longer
// one is packed sentence by sentence, joined by one space, into trimmed pieces of at most max_len
// bytes; a sentence longer than that is cut after its last space before each bound (at the bound,
// on a character boundary, when there is none) and its tail goes on taking sentences. A bound
// below the width of the first character still cuts that character, so cutting always advances.
std::vector<std::string> split_large_text(std::string_view text, size_t max_len);

}  // namespace brevora::pptx::text_split

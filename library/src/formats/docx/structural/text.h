// The two text cutters of the Word default mode, and the digit step of a style name's level.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/headings.h"

namespace brevora::docx {

// A text of at most `limit` bytes, trimmed, as one piece; a longer one cut after ".", "!" and "?"
// into sentences packed greedily (joined by one space) into pieces of at most `limit` bytes.
std::vector<std::string> semantic_chunks(std::string_view text, size_t limit);

// Byte windows of `size` (cut at character starts) going back `overlap` bytes between pieces.
std::vector<std::string> recursive_char_chunks(std::string_view text, size_t size, size_t overlap);


}  // namespace brevora::docx

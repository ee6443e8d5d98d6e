// Level and title of a Markdown heading block, and the heading stack the modes keep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora::md::common {

// (level, title) pairs, outermost first.
using HeadingStack = std::vector<std::pair<uint8_t, std::string>>;

// ATX: the number of leading "#" of the first line (at most 6). Setext: 2 under a line of "-", else 1.
uint8_t heading_level(std::string_view text);

// The first line trimmed, leading "#" removed and trimmed again; a setext underline is not part of it.
std::string extract_heading_text(std::string_view text);

// Removes every entry of the new level or deeper, then pushes (level, title).
void update_heading_stack(HeadingStack& stack, uint8_t level, std::string title);

}  // namespace brevora::md::common

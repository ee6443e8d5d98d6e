// Level and title of a Markdown heading block, and the heading stack the modes keep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/blocks/txt/txt_blocks.h"

namespace brevora::text::markdown {

using text::txt::HeadingStack;

// ATX: the number of leading "#" of the first line (at most 6). Setext: 2 under a line of "-", else 1.
uint8_t heading_level(std::string_view text);

// The first line trimmed, leading "#" removed and trimmed again; a setext underline is not part of it.
std::string extract_heading_text(std::string_view text);
// The same text as a view into `text`.
std::string_view heading_text(std::string_view text);

// heading_text and heading_level from one reading of the block.
struct HeadingParts {
    std::string_view title;
    uint8_t level = 1;
};
HeadingParts heading_parts(std::string_view text);

using text::txt::update_heading_stack;

}  // namespace brevora::text::markdown

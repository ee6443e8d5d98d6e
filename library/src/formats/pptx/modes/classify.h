// The content type of a piece of slide text, from the text alone: table, bullet list, heading, or
// a prose class by length.
#pragma once

#include <string_view>

#include "formats/pptx/slide_model.h"

namespace brevora::pptx {

// Tests in order: empty -> plain_paragraph; a line starting "Table:" -> table; every non-blank
// line a bullet or numbered line -> bullet_list; a short heading-style text (at most 200 bytes,
// 4 non-blank lines, 12 words) -> heading; then under 90 bytes short_disconnected_paragraph, up
// to 900 plain_paragraph, longer long_single_paragraph.
RecordKind classify_chunk(std::string_view text);

// Trimmed, "- " or "* " then anything, or one of "•", "◦", "▪", "▸" first.
bool is_bullet_line(std::string_view line);

// Trimmed, 1 to 3 ASCII digits, then "." or ")" and at least two more bytes.
bool is_numbered_line(std::string_view line);

// Letters all capitals (at least 2 bytes of them), or a final ":", or one capitalised word of at
// least 4 bytes, or 2 to 7 capitalised words without final ".", "!" or "?".
bool is_heading_style(std::string_view text);

}  // namespace brevora::pptx

// Inline Markdown to plain text, for the prose and list chunks of the Markdown modes.
#pragma once

#include <string>
#include <string_view>

namespace brevora::text::markdown {

// Rewrites one line of inline Markdown as plain text: emphasis, strikethrough and links keep
// their text, code spans their trimmed content, footnote references and HTML tags vanish, images
// (Markdown or <img>) become "[Image: alt]" or "[Image]", backslash escapes and autolinks are
// resolved. The result is not trimmed. Nested constructs are handled with an explicit stack and
// cached searches: memory and time stay linear in practice whatever the nesting depth.
std::string strip_inline(std::string_view text);

// strip_inline over every line of a block, with block-quote markers removed and empty lines
// dropped. For a list the item markers are removed too and each line keeps its indentation
// (a space counts 1, a tab 4, at most 24) as leading spaces.
std::string strip_block_content(std::string_view text, bool is_list);

// The same into `out`, replacing what it held: a caller stripping block after block reuses one
// buffer instead of allocating a string per block.
void strip_block_content_into(std::string_view text, bool is_list, std::string& out);

}  // namespace brevora::text::markdown

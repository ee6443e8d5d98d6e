// Markdown bytes to text, and text to a flat list of numbered blocks. The parser is line based:
// headings (ATX and setext), paragraphs, fenced code, tables and lists; no nesting, no block
// quotes, no indented code, no HTML blocks. Inline syntax stays in the block texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"
#include "text/blocks/markdown/block.h"

namespace brevora::text::markdown {

// Decodes the bytes (any encoding; malformed input becomes U+FFFD), normalises line breaks to LF
// and drops a front-matter block: a first line "---" up to the next line that is exactly "---".
// Without a closing line the text is returned whole. Never fails.
std::string decode_body(ByteView data);

// decode_body without copying valid UTF-8 free of CRs: a view of `data` itself, or of `storage`
// when the text had to be decoded or its line breaks normalised. Never fails.
std::string_view decode_body_view(ByteView data, std::string& storage);

// The blocks of `text`, numbered start_index, start_index + 1, ... without gaps. Every block of
// more than 1200 characters is re-split into blocks of the same kind (tables repeat their header
// and delimiter rows). Keeps no state between calls: a caller parsing a document in slices passes
// the next free index, and gets the same blocks as one call over the whole text provided every
// slice ends after a blank line outside a code fence (see block_stream.h). Time is linear in the
// text; no recursion.
std::vector<MdBlock> parse_blocks_from(std::string_view text, uint64_t start_index);
// The same blocks appended to `out`, after what it holds.
void parse_blocks_into(std::string_view text, uint64_t start_index, std::vector<MdBlock>& out);

// parse_blocks_into for text after text, its working storage kept from one to the next: for a
// caller with many short texts (a notebook's cells between their code, say), which would
// otherwise take and free that storage for each.
class BlockParser {
public:
    void parse_into(std::string_view text, uint64_t start_index, std::vector<MdBlock>& out);

    // The lines of the blocks being gathered: empty between texts, their room kept.
    struct Lines {
        std::vector<std::string_view> para, list, table, code;
    };

private:
    Lines lines_;
};

}  // namespace brevora::text::markdown

// Small pieces that the section and semantic engines of the text families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include "base/chunk.h"
#include "text/blocks/html/blocks.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"
#include "modes/meta_object.h"

namespace brevora::modes {

// {"source_type": <source_type>, "total_input_blocks": <total>}
inline Json document_metadata(std::string_view source_type, uint64_t total_input_blocks) {
    MetaObject m(2);
    m.add("source_type", source_type);
    m.add("total_input_blocks", total_input_blocks);
    return std::move(m).take();
}

// The blocks every mode of a family starts from, in document order; empty when the decoded text
// is empty or white space.
// Plain text: decode_raw and normalize_newlines, then parse_txt_blocks.
std::vector<txt::common::TxtBlock> txt_blocks(ByteView data);
// Markdown: decode_body (front matter dropped), then parse_blocks_from numbering from 0.
std::vector<md::MdBlock> md_blocks(ByteView data);
// HTML: decode_html, remove_comments, then parse_html_blocks.
std::vector<html::common::HtmlBlock> html_blocks(ByteView data);

}  // namespace brevora::modes

// Small pieces that the section and semantic engines of the text dialects share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include "base/chunk.h"
#include "text/blocks/html/blocks.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "modes/meta_object.h"

namespace brevora::modes {

// {"source_type": <source_type>, "total_input_blocks": <total>}
inline Json document_metadata(std::string_view source_type, uint64_t total_input_blocks) {
    MetaObject m(2);
    m.add("source_type", source_type);
    m.add("total_input_blocks", total_input_blocks);
    return std::move(m).take();
}

// The blocks every mode of a dialect starts from, in document order; empty when the decoded text
// is empty or white space.
// Plain text: decode_raw and normalize_newlines, then parse_txt_blocks.
std::vector<text::txt::TxtBlock> txt_blocks(ByteView data);
// Markdown: decode_body (front matter dropped), then parse_blocks_from numbering from 0.
std::vector<text::markdown::MdBlock> md_blocks(ByteView data);
// HTML: decode_html, remove_comments, then parse_html_blocks (charging `counted`, when given).
std::vector<text::html::HtmlBlock> html_blocks(ByteView data, OutputBudget* counted = nullptr);

// What the section and semantic engines both take from a dialect: its blocks (charged to the
// caller's budget where it hands one and the dialect counts them: HTML), the index each one stands at, how the heading stack follows a heading, and the record the dialect returns. Each
// engine's dialect adds its own reading and rules to these.
// Blocks indexed by their position, records without a block span.
template <typename B>
struct PositionedBlocks {
    using Block = B;
    using Record = ChunkRecordInput;
    static uint64_t block_index(const Block&, size_t position) { return position; }
    static Record make_record(ChunkRecordInput record, std::optional<text::markdown::BlockSpan>) { return record; }
};

struct TxtBlocks : PositionedBlocks<text::txt::TxtBlock> {
    static constexpr std::string_view source_type = "txt";
    static std::vector<Block> blocks(ByteView data, OutputBudget*) { return txt_blocks(data); }
    static void update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title);
};

struct MdBlocks {
    using Block = text::markdown::MdBlock;
    using Record = text::markdown::SpannedRecord;
    static constexpr std::string_view source_type = "md";
    static std::vector<Block> blocks(ByteView data, OutputBudget*) { return md_blocks(data); }
    static uint64_t block_index(const Block& block, size_t) { return block.index; }
    static void update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title);
    static Record make_record(ChunkRecordInput record, std::optional<text::markdown::BlockSpan> span) {
        return text::markdown::SpannedRecord{span, std::move(record)};
    }
};

struct HtmlBlocks : PositionedBlocks<text::html::HtmlBlock> {
    static constexpr std::string_view source_type = "html";
    static std::vector<Block> blocks(ByteView data, OutputBudget* counted) { return html_blocks(data, counted); }
    static void update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title);
};

}  // namespace brevora::modes

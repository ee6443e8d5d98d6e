// The blocks that the sentence, page-aware and sliding-window modes start from, read the way each
// text dialect reads them (plain text, Markdown, HTML), in one shape the mode engines share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/json.h"
#include "base/output_budget.h"

namespace brevora::modes {

enum class TextFormat : uint8_t { Txt, Md, Html };

// What a block is to the modes. Plain-text prose of every length class is Prose.
enum class BlockRole : uint8_t { Heading, Prose, List, Table, Code };

struct SourceBlock {
    std::string text;    // the block's text as the dialect's parser gives it
    std::string title;   // headings: the title by the dialect's rule (HTML: the text as it stands)
    uint64_t index = 0;  // position in the document's block list, from 0 (the Markdown block index)
    BlockRole role = BlockRole::Prose;
    uint8_t level = 0;  // headings: the level by the dialect's rule
};

// Decodes the bytes and cuts the text into blocks the dialect's way: plain text with decode_raw,
// newline normalisation and parse_txt_blocks; Markdown with decode_body and parse_blocks_from(0);
// HTML with decode_html, remove_comments and parse_html_blocks. A text that is empty or only white
// space gives no blocks. The number of blocks is the records' "total_input_blocks". Never fails.
// With `counted`, HTML's blocks are charged to it as they are read (parse_html_blocks).
std::vector<SourceBlock> read_blocks(TextFormat dialect, ByteView data, OutputBudget* counted = nullptr);

// "txt", "md" or "html": the "source_type" of the records' "document_metadata".
std::string_view source_type(TextFormat dialect);

// {"source_type": ..., "total_input_blocks": block_count}
Json document_metadata(TextFormat dialect, uint64_t block_count);

// How a non-heading block's text enters a mode.
enum class BodyText : uint8_t {
    Raw,               // unchanged; the block always contributes
    Trimmed,           // trimmed of white space; a block that comes out empty contributes nothing
    MarkdownStripped,  // paragraphs and lists through strip_block_content (lists with the list flag),
                       // tables and code unchanged; a block that strips to nothing contributes nothing
};

// The text `block` contributes under `rule`, or none when it contributes nothing. Moves from
// block.text.
std::optional<std::string> take_body_text(SourceBlock& block, BodyText rule);

// Records of the modes that keep no block spans (plain text, HTML): the spans dropped.
RecordList drop_spans(text::markdown::SpannedRecordList records);

}  // namespace brevora::modes

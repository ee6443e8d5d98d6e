// The three dialects of the semantic mode side by side. Each says what it reads from its blocks
// and states, as a constant or in its metadata writers, where it departs from the plain-text
// scheme:
//
//                        plain text         Markdown                  HTML
//   candidates           prose blocks       paragraphs and lists      paragraphs
//                                           (inline syntax stripped)
//   "as seen" example    no                 yes                       yes
//   shared keyword,      "keyword_overlap"  "list_continuation"       "keyword_overlap"
//     list part
//   a heading            record of its own  record of its own         opens a chunk; the next
//                                                                     paragraph joins with
//                                                                     "heading_merge"
//   short records        kept               kept                      under 20 bytes dropped
//                                                                     (headings kept)
//   chunk keys           10                 12 (+block_types,         11 (+merge_reason,
//                                           has_list)                 has_body_content,
//                                                                     no avg_block_length)
//   code, table, list    4 keys             all 12 keys,              html_metadata_with_path
//     records                               "structural_boundary"
//   result record        ChunkRecordInput   SpannedRecord             ChunkRecordInput
#pragma once

#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/core_limits.h"
#include "text/blocks/html/blocks.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "text/blocks/txt/txt_blocks.h"
#include "modes/semantic.h"
#include "modes/text_dialect.h"

namespace brevora::modes::semantic {

struct TxtDialect : TxtBlocks {
    static constexpr ContinuationRules rules{EXAMPLE_PHRASES, false};
    static constexpr bool heading_opens_chunk = false;
    static constexpr size_t min_record_bytes = 0;

    static SemanticItem read(Block& block);
    static Meta chunk_metadata(RecordFacts facts);
    static Meta heading_metadata(RecordFacts facts);  // the chunk keys
    static Meta other_metadata(RecordFacts facts);    // section_heading, heading_path, chunk_index, document_metadata
};

struct MdDialect : MdBlocks {
    static constexpr ContinuationRules rules{EXAMPLE_PHRASES_WITH_AS_SEEN, true};
    static constexpr bool heading_opens_chunk = false;
    static constexpr size_t min_record_bytes = 0;

    static SemanticItem read(Block& block);
    // Every record carries the same twelve keys.
    static Meta chunk_metadata(RecordFacts facts);
    static Meta heading_metadata(RecordFacts facts) { return chunk_metadata(std::move(facts)); }
    static Meta other_metadata(RecordFacts facts) { return chunk_metadata(std::move(facts)); }
};

struct HtmlDialect : HtmlBlocks {
    static constexpr ContinuationRules rules{EXAMPLE_PHRASES_WITH_AS_SEEN, false};
    static constexpr bool heading_opens_chunk = true;
    static constexpr size_t min_record_bytes = limits::HTML_SEMANTIC_MIN_RECORD_BYTES;

    static SemanticItem read(Block& block);
    static Meta chunk_metadata(RecordFacts facts);
    static Meta other_metadata(RecordFacts facts);  // html_metadata_with_path
};

}  // namespace brevora::modes::semantic

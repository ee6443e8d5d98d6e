// Page-aware mode: paragraphs grouped into pages that end at the document's page, section and
// rendered page breaks, or after `paragraphs_per_page` paragraphs ("estimated"); pages over 2000
// bytes are cut into pieces that share the page's metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/chunk.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/modes/records.h"
#include "base/json.h"
#include "base/output_budget.h"

namespace brevora::docx::page_aware {

// paragraphs_per_page is at least 1 (checked by the caller).
RecordList build_page_aware_chunks(std::vector<ParagraphEvent> events, uint64_t paragraphs_per_page);

// The records of one page; `ending` none is "estimated".
struct PageFacts {
    uint64_t page_number = 1;
    std::optional<PageBreakKind> ending;
    uint64_t paragraphs = 0;
    Json headings;  // array of {"level", "text"}
    std::optional<uint32_t> first_heading_level;
    uint64_t list_items = 0;
    uint64_t tables = 0;
};
void build_page_chunk(RecordList& out, const std::vector<std::string>& texts, const PageFacts& page);

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t paragraphs_per_page);

// The picture chunks of every picture reference first, then the page chunks.
Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t paragraphs_per_page);

}  // namespace brevora::docx::page_aware

// The Markdown "section" mode: a "heading" record per heading and "section" records for the
// blocks under it, each with the span of blocks it covers. The scheme and the family differences
// are in modes/section.h and modes/section_families.h.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/section.h"
#include "base/result.h"

namespace brevora::md::section {

using SectionBody = modes::section::SectionBody;

// Never fails: a document whose text is empty or white space gives an empty list.
Result<SpannedRecordList> build_section_chunks(ByteView data);

// Consumes `body` and appends its "section" records, advancing `chunk_index` once per record.
void flush_section(SpannedRecordList& records, SectionBody body, uint64_t& chunk_index, uint64_t total_input_blocks);

}  // namespace brevora::md::section

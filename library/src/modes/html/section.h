// The HTML "section" mode: a "heading" record per heading and "section" records for the blocks
// under it; blocks before the first heading form the section "Preamble". The EPUB reader runs it
// per chapter. The scheme and the family differences are in modes/section.h and
// modes/section_families.h.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "modes/section.h"
#include "base/result.h"

namespace brevora::html::section {

using SectionBody = modes::section::SectionBody;

// Never fails: an empty page, or one whose blocks are all skipped by the scanner, gives an empty list.
Result<RecordList> build_section_chunks(ByteView data);

// Consumes `body` and appends its "section" records, advancing `chunk_index` once per record.
void flush_section(RecordList& records, SectionBody body, uint64_t& chunk_index, uint64_t total_input_blocks);

}  // namespace brevora::html::section
